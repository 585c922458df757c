#include "files/file_ledger.hpp"

namespace applicants {

FileLedger::FileLedger(const Bases& bases) {
  mark_on_disk(bases.applicants);
  mark_on_disk(bases.students);
}

void FileLedger::remember(const std::string& path, const FileIdentity& identity, FileLayer& layer) {
  std::string real;
  if (layer.resolve(path, real) == 0) files_[real] = identity;
}

bool FileLedger::changed_on_disk(const std::string& path, FileLayer& layer) const {
  FileInfo now;
  std::string real;
  // Gone, or never a regular file: there is nothing someone else wrote that a save would lose.
  if (layer.status(path, now) != 0 || !now.regular() || layer.resolve(path, real) != 0) {
    return false;
  }
  const auto it = files_.find(real);
  return it != files_.end() && it->second != now.identity;
}

}  // namespace applicants
