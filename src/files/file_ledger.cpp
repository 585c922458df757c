#include "files/file_ledger.hpp"

namespace applicants {

FileLedger::FileLedger(const Bases& bases) {
  mark_on_disk(bases.applicants);
  mark_on_disk(bases.students);
}

void FileLedger::remember(const std::string& path, const FileIdentity& identity, FileLayer& layer) {
  existed_[path] = true;
  std::string real;
  if (layer.resolve(path, real) == 0) files_[real] = identity;
}

bool FileLedger::changed_on_disk(const std::string& path, FileLayer& layer) const {
  const auto seen = existed_.find(path);
  FileInfo now;
  if (layer.status(path, now) != 0) {
    // Removed since this run had it: someone else decided about it.
    return seen != existed_.end() && seen->second;
  }
  // Never a regular file (a device): nothing someone else wrote that a save would lose.
  if (!now.regular()) return false;
  std::string real;
  if (layer.resolve(path, real) == 0) {
    if (const auto it = files_.find(real); it != files_.end()) return it->second != now.identity;
  }
  return seen != existed_.end() && !seen->second;
}

}  // namespace applicants
