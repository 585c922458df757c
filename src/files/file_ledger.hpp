#pragma once
// What this run knows of the disk: for each base, its version when it was last loaded or
// saved (so whether it holds changes no file holds), and for each file it loaded or saved,
// the file as it stood then (so whether someone else has written it since); and where this
// run put work it was about to discard, for the word on standard error at the end.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base.hpp"
#include "base/data_files.hpp"
#include "base/file_layer.hpp"

namespace applicants {

// Where a recovery put work about to be lost: the recovery file `name` ("bit.dat.save",
// "bit.dat.changes"), written under `path`, or under no name ("" with the last failure, or
// out of memory before anything was written). Worded for standard error by the program's top.
struct KeptWork {
  std::string_view name;
  std::string path;
  std::optional<FileStatus> failed;
  bool out_of_memory = false;

  bool written() const { return !path.empty(); }
};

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

  // Notes that a load found no file at `path`: one there at a later save was made by another
  // program.
  void mark_missing(const std::string& path) { existed_[path] = false; }

  // True when `base` has changed since it was last held by the disk.
  template <class Record>
  bool changed(const Base<Record>& base) const {
    const auto it = versions_.find(&base);
    return it == versions_.end() || it->second != base.version();
  }

  // True when another program has changed what `path` names since this run last loaded or
  // saved it there, or found nothing there: a regular file written or replaced since, a
  // file made where there was none, or the file removed.
  bool changed_on_disk(const std::string& path, FileLayer& layer) const;

  // For standard error at the end: where work about to be discarded went.
  void note_kept(KeptWork kept) { kept_.push_back(std::move(kept)); }
  const std::vector<KeptWork>& kept() const { return kept_; }

 private:
  // Notes the file at `path` (through its symbolic links) as this run just loaded or saved it.
  void remember(const std::string& path, const FileIdentity& identity, FileLayer& layer);

  std::map<const void*, std::uint64_t> versions_;
  std::map<std::string, FileIdentity> files_;  // by the path through every symbolic link
  std::map<std::string, bool> existed_;        // by the path as given: whether a file was there
  std::vector<KeptWork> kept_;
};

}  // namespace applicants
