#pragma once
// What this run knows of the disk: for each base, its version when it was last loaded or
// saved (so whether it holds changes no file holds), and for each file it loaded or saved,
// the file as it stood then (so whether someone else has written it since).

#include <cstdint>
#include <map>
#include <string>

#include "base/base.hpp"
#include "base/data_files.hpp"
#include "base/file_layer.hpp"

namespace applicants {

class FileLedger {
 public:
  // Both bases count as held by the disk as they are now: the program's start.
  explicit FileLedger(const Bases& bases);

  // `base` now holds what the disk holds: as at the start (nothing to load), or after the
  // load or save that `status` reports, which succeeded. A base written to a device or a
  // pipe is not counted as held: no file on the disk has it.
  template <class Record>
  void mark_on_disk(const Base<Record>& base) {
    versions_[&base] = base.version();
  }
  template <class Record>
  void mark_on_disk(const Base<Record>& base, const FileStatus& status, FileLayer& layer) {
    if (!status.identity) return;
    mark_on_disk(base);
    remember(status.file, *status.identity, layer);
  }

  // True when `base` has changed since it was last held by the disk.
  template <class Record>
  bool changed(const Base<Record>& base) const {
    const auto it = versions_.find(&base);
    return it == versions_.end() || it->second != base.version();
  }

  // True when `path` names a regular file this run loaded or saved, and that file has been
  // written or replaced since (by another program).
  bool changed_on_disk(const std::string& path, FileLayer& layer) const;

 private:
  // Notes the file at `path` (through its symbolic links) as this run just loaded or saved it.
  void remember(const std::string& path, const FileIdentity& identity, FileLayer& layer);

  std::map<const void*, std::uint64_t> versions_;
  std::map<std::string, FileIdentity> files_;  // by the path through every symbolic link
};

}  // namespace applicants
