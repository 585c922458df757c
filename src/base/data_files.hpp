#pragma once
// The file operations of the bases: file_exists, base_load, base_save and base_save_own_file.
// They report what went wrong as a FileStatus and end nothing; the caller decides whether a
// fault is fatal (the start-up load) or shown in a window (the load and save menus).
//
// Paths are the file system's bytes (UTF-8); the operator's CP866 names are converted by
// the caller. Nothing is trimmed or added.

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base.hpp"
#include "error_numbers.hpp"
#include "file_layer.hpp"
#include "record_format.hpp"

namespace applicants {

// The outcome of a load or a save.
struct FileStatus {
  // 0 on success; else the error number: err::kFileOpen (cannot open, create or replace the
  // file), err::kWriteFailed, err::kReadFailed, err::kLineTooLong or a number of the
  // record format (err::kBadInteger ... err::kNoSeparator).
  int error = 0;
  // The errno value of the failed call; 0 when the fault lies in the file's content.
  int os_error = 0;
  // The path the operation was given.
  std::string file;
  // The 1-based line of a load fault (also of a read failure: the line being read); 0 when
  // the fault is not tied to a line.
  std::size_t line = 0;
  // Where and what the record reader expected, for a malformed line.
  std::optional<LineError> format;
  // What the path named when it was refused for not being a regular file (err::kFileOpen
  // with no os_error): a device, a pipe or a socket. A directory is missing() to a load
  // instead (EISDIR), as a name that holds no file; the command-line tools, which look
  // before they load, name it here too.
  std::optional<FileKind> not_regular;
  // The regular file loaded as it was opened, or saved as it was written.
  std::optional<FileIdentity> identity;

  bool ok() const { return error == 0; }
  // The status of a failure `error` on `path`, with the errno value `os_error`.
  static FileStatus failure(std::string path, int error, int os_error) {
    FileStatus status;
    status.error = error;
    status.os_error = os_error;
    status.file = std::move(path);
    return status;
  }
  // Nothing of that name to load (or the empty name).
  bool missing() const {
    return error == err::kFileOpen &&
           (os_error == ENOENT || os_error == ENOTDIR || os_error == EISDIR);
  }
};

// True when `path` names something that can be opened for reading and is not a directory;
// it is opened and closed again at once. False for the empty path. Never blocks on a pipe.
// A recovery file's data file is missing when this is false.
bool file_exists(const std::string& path, FileLayer& layer = posix_file_layer());

// Appends the records of the file at `path` to `base`, line by line in file order (the base
// is not cleared). Stops at the first fault: the records of the lines before it stay in the
// base, and the status names the fault, the file and the line. An empty file is a success.
// Only a regular file is read; anything else is refused at once (not_regular), without
// waiting for a pipe's writer or a terminal's line.
// With `notes`, the notes on the lines read (LineNotes) are put there, found as they are read.
struct LineNotes;
FileStatus base_load(ApplicantBase& base, const std::string& path,
                     FileLayer& layer = posix_file_layer(), LineNotes* notes = nullptr);
FileStatus base_load(StudentBase& base, const std::string& path,
                     FileLayer& layer = posix_file_layer(), LineNotes* notes = nullptr);

// The records a load would append, counted: the status and the count of the records before
// the fault.
struct Counted {
  FileStatus status;
  std::size_t records = 0;
};

// Reads the file at `path` as base_load would into a base of Record's kind (ApplicantRecord
// or StudentRecord), with the same outcome, but keeps nothing of the records: the memory of
// a few blocks whatever the size of the file; with `notes`, as base_load.
template <class Record>
Counted count_file_records(const std::string& path, FileLayer& layer = posix_file_layer(),
                           LineNotes* notes = nullptr);

// What a reader should hear of a data file although it loads: the lines where text follows
// the record's closing ")", which the format ignores, and whether the file's lines seem to
// end in CR alone (a CR right before a record's name), which makes them one line and every
// record after the first text that is ignored.
struct LineNotes {
  static constexpr std::size_t kListed = 10;
  std::vector<std::size_t> trailing_text;  // the first kListed such lines' numbers
  std::size_t trailing_text_lines = 0;     // how many there are in all
  bool cr_line_ends = false;
};

// The notes on the file at `path`, or on what `source` delivers, read as records of
// Record's kind (ApplicantRecord or StudentRecord). Lines from one the load would refuse
// on, or a file that cannot be read, give no notes. A load that has the notes found as it
// reads (base_load, count_file_records) spares reading the file twice.
class ByteSource;
template <class Record>
LineNotes note_file_lines(const std::string& path, FileLayer& layer = posix_file_layer());
template <class Record>
LineNotes note_lines(ByteSource& source);

// Writes every record of `base` in stored order, one line each followed by CR LF, as the
// whole content of the file at `path`.
// A regular file (new, or existing: its permission bits, and where the system allows its
// owner and group, are kept, and a symbolic link to it stays a link) is replaced in one
// step: the content goes to a new file in the same directory (FileLayer::create_temp), is
// flushed to the disk, and only then takes the target's name. On any fault the new file is
// removed and the old one is left byte for byte as it was. New files that earlier saves of
// the target left behind unfinished are removed first (FileLayer::remove_stale_temps).
// Anything else that exists (a device such as /dev/null, a terminal, a pipe) is written in
// place, since renaming over it would replace the device. The lines are formatted on worker
// threads and written in order (save_format.hpp); only this thread writes.
// Faults: err::kFileOpen for an empty path, a directory, a missing directory, a file that
// may not be written, a new file that cannot be created or put in place; err::kWriteFailed
// when a write fails or stores less than it was handed (a full disk, EFBIG over the file-size
// limit), or the flush fails.
FileStatus base_save(const ApplicantBase& base, const std::string& path,
                     FileLayer& layer = posix_file_layer());
FileStatus base_save(const StudentBase& base, const std::string& path,
                     FileLayer& layer = posix_file_layer());

// base_save for a name the operator did not choose (a recovery file): writes only where
// nothing is, or over a regular file of this user's own (FileLayer::user_id) whose owner may
// write it, and replaces the name itself, never what a link points to. Anything else there
// (a link, a directory, a device, a file of another user or without the owner's write
// permission) is refused with err::kFileOpen and EEXIST, whatever root could write.
FileStatus base_save_own_file(const ApplicantBase& base, const std::string& path,
                              FileLayer& layer = posix_file_layer());
FileStatus base_save_own_file(const StudentBase& base, const std::string& path,
                              FileLayer& layer = posix_file_layer());

// base_save for a name that must be new (work that must not replace other work): writes only
// where nothing has the name, which the finished file takes in one step (rename_new), so two
// programs saving at once under one name never replace each other. Anything there, a file
// made meanwhile included, is refused with err::kFileOpen and EEXIST.
FileStatus base_save_new_file(const ApplicantBase& base, const std::string& path,
                              FileLayer& layer = posix_file_layer());
FileStatus base_save_new_file(const StudentBase& base, const std::string& path,
                              FileLayer& layer = posix_file_layer());

}  // namespace applicants
