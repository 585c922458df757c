#include "files/file_ledger.hpp"

#include <utility>

namespace applicants {

FileLedger::FileLedger(const Bases& bases) {
  mark_on_disk(bases.applicants);
  mark_on_disk(bases.students);
}

void FileLedger::remember(const std::string& path, const FileIdentity& identity, FileLayer& layer) {
  existed_[path] = true;
  if (FileResult<std::string> real = layer.resolve(path); real.ok()) {
    files_[std::move(real.value)] = identity;
  }
}

bool FileLedger::changed_on_disk(const std::string& path, FileLayer& layer) const {
  const auto seen = existed_.find(path);
  const FileResult<FileInfo> status = layer.status(path);
  const FileInfo& now = status.value;
  if (!status.ok()) {
    // Removed since this run had it: someone else decided about it.
    return seen != existed_.end() && seen->second;
  }
  // Never a regular file (a device): nothing someone else wrote that a save would lose.
  if (!now.regular()) return false;
  if (const FileResult<std::string> real = layer.resolve(path); real.ok()) {
    if (const auto it = files_.find(real.value); it != files_.end()) {
      return it->second != now.identity;
    }
  }
  return seen != existed_.end() && !seen->second;
}

}  // namespace applicants
