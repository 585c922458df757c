#include "data_files.hpp"

#include <cerrno>
#include <cstring>

#include "bulk_load.hpp"
#include "error_numbers.hpp"
#include "save_format.hpp"

namespace applicants {
namespace {

constexpr std::size_t kCountBlock = std::size_t{64} << 10;

class FileSource : public ByteSource {
 public:
  explicit FileSource(OpenFile& file) : file_(file) {}
  Result read(char* buffer, std::size_t size) override {
    const FileResult<std::size_t> got = file_.read(buffer, size);
    return {got.ok() ? got.value : 0, got.error};
  }

 private:
  OpenFile& file_;
};

// What the load opened: a regular file (its identity noted), or the reason it is not read.
FileStatus opened_for_load(OpenFile& file, const std::string& path) {
  FileStatus status;
  status.file = path;
  const FileResult<FileInfo> described = file.describe();
  const FileInfo& info = described.value;
  if (!described.ok()) {
    status.error = err::kFileOpen;
    status.os_error = described.error;
  } else if (info.directory()) {
    // A directory is no file of that name at all, as it always was: "missing".
    status.error = err::kFileOpen;
    status.os_error = EISDIR;
  } else if (!info.regular()) {
    status.error = err::kFileOpen;
    status.not_regular = info.kind;
  } else {
    status.identity = info.identity;
  }
  return status;
}

// Opens the file at `path` for reading and hands `read` its bytes; `read` answers the
// status of the reading.
template <class Read>
FileStatus read_file(const std::string& path, FileLayer& layer, Read&& read) {
  const FileLayer::Opened file = layer.open_read(path);
  if (!file.ok()) {
    // A socket cannot be opened at all (ENXIO), nor a device without its driver: what the
    // name is tells more than why the open failed.
    FileStatus status = FileStatus::failure(path, err::kFileOpen, file.error);
    const FileResult<FileInfo> info = layer.status(path);
    if (info.ok() && !info.value.regular() && !info.value.directory()) {
      status.os_error = 0;
      status.not_regular = info.value.kind;
    }
    return status;
  }
  // Everything wanted was read; a fault in closing a file only read from loses nothing.
  struct Close {
    OpenFile& file;
    ~Close() { file.close(); }
  } close{*file.value};
  FileStatus status = opened_for_load(*file.value, path);
  if (!status.ok()) return status;
  FileSource source(*file.value);
  const FileStatus got = read(source);
  status.error = got.error;
  status.os_error = got.os_error;
  status.line = got.line;
  status.format = got.format;
  return status;
}

template <class Record>
FileStatus load(Base<Record>& base, const std::string& path, FileLayer& layer, LineNotes* notes) {
  return read_file(path, layer, [&](ByteSource& source) {
    LoadOptions options;
    options.notes = notes;
    return load_records(base, source, options);
  });
}

template <class Record>
int write_records(const Base<Record>& base, OpenFile& file) {
  return format_records(base, [&](std::string_view piece) { return write_all(file, piece); });
}

// How a save treats what its path names.
struct SaveTarget {
  bool in_place = false;  // not a regular file: written where it is
  bool replacing = false;
  bool new_name = false;  // the name is taken only where nothing has it, at the rename
  std::string path;       // the regular file to replace or create, through symbolic links
  unsigned mode = 0;      // the new file's permission bits
  FileInfo existing;      // what is replaced
};

// What a save may write over: the file a name leads to (the operator's choice, links
// followed), only the name itself and only where it is this user's own, or nothing at all.
enum class Over { kWhatTheNameLeadsTo, kOwnFileOnly, kNothing };

// A regular file, no link, of this user's own, that its owner may write.
bool own_writable_file(const FileInfo& info, FileLayer& layer) {
  return info.regular() && info.owner == layer.user_id() && (info.mode & 0200u) != 0;
}

// The errno value of a path no save may write to, or 0 with `target` filled in.
int plan_save(const std::string& path, Over over, FileLayer& layer, SaveTarget& target) {
  if (path.empty()) return ENOENT;
  target.path = path;
  const bool own_only = over != Over::kWhatTheNameLeadsTo;
  const FileResult<FileInfo> existing = own_only ? layer.link_status(path) : layer.status(path);
  if (!existing.ok()) {
    if (existing.error != ENOENT) return existing.error;
    target.mode = layer.new_file_mode();
    target.new_name = over == Over::kNothing;
    return 0;
  }
  target.existing = existing.value;
  if (over == Over::kNothing) return EEXIST;
  if (own_only && !own_writable_file(target.existing, layer)) return EEXIST;
  if (target.existing.directory()) return EISDIR;
  if (!target.existing.regular()) {
    target.in_place = true;
    return 0;
  }
  // A file that may not be written is not replaced either, though its directory would
  // allow the rename.
  if (const int w = layer.probe_write(path)) return w;
  if (!own_only) {
    if (FileResult<std::string> resolved = layer.resolve(path); resolved.ok()) {
      target.path = std::move(resolved.value);
    }
  }
  target.mode = target.existing.mode;
  target.replacing = true;
  return 0;
}

template <class Record>
FileStatus save_in_place(const Base<Record>& base, const std::string& path, FileLayer& layer) {
  const FileLayer::Opened file = layer.open_in_place(path);
  if (!file.ok()) return FileStatus::failure(path, err::kFileOpen, file.error);
  const int write_error = write_records(base, *file.value);
  const int close_error = file.value->close();
  if (write_error) return FileStatus::failure(path, err::kWriteFailed, write_error);
  if (close_error) return FileStatus::failure(path, err::kWriteFailed, close_error);
  FileStatus ok;
  ok.file = path;
  return ok;
}

// Makes the written new file the one to put in place: the old one's owner and permissions
// before anyone can see it under the name (the owner first, as a change of owner may drop
// set-id bits; where the system refuses the owner, the file is this user's, as any new file
// would be), then its content on the disk.
int finish_new_file(OpenFile& file, const SaveTarget& target,
                    std::optional<FileIdentity>& identity) {
  if (target.replacing) file.set_owner(target.existing.owner, target.existing.group);
  file.set_mode(target.mode);
  if (const int e = file.sync()) return e;
  if (const FileResult<FileInfo> written = file.describe(); written.ok()) {
    identity = written.value.identity;
  }
  return 0;
}

template <class Record>
FileStatus save_replacing(const Base<Record>& base, const std::string& path,
                          const SaveTarget& target, FileLayer& layer) {
  layer.remove_stale_temps(target.path);
  FileResult<TempFile> made = layer.create_temp(target.path);
  if (!made.ok()) return FileStatus::failure(path, err::kFileOpen, made.error);
  OpenFile& file = *made.value.file;
  const std::string& temp = made.value.path;
  std::optional<FileIdentity> identity;
  int error = write_records(base, file);
  if (error == 0) error = finish_new_file(file, target, identity);
  const int close_error = file.close();
  if (error == 0) error = close_error;
  int number = err::kWriteFailed;
  // The replaced file stays open through the rename, so that giving back its pages (as long
  // as a tenth of the save) is left to close_later instead of the rename.
  FileLayer::Opened replaced;
  if (error == 0) {
    if (target.replacing) replaced = layer.open_read(target.path);
    error = target.new_name ? layer.rename_new(temp, target.path) : layer.rename(temp, target.path);
    number = err::kFileOpen;
  }
  if (replaced.value) replaced.value->close_later();
  if (error != 0) {
    layer.remove(temp);
    return FileStatus::failure(path, number, error);
  }
  // The rename is done; a directory that cannot be flushed leaves it to the system's own
  // write-back, which is no reason to call a finished save failed.
  layer.sync_directory_of(target.path);
  // The rename set the file's change time: the file as it now stands under the name, while
  // it is still the one written (else the one written, which the name no longer holds).
  if (identity) {
    const FileResult<FileInfo> now = layer.link_status(target.path);
    if (now.ok() && now.value.identity.device == identity->device &&
        now.value.identity.inode == identity->inode) {
      identity = now.value.identity;
    }
  }
  FileStatus ok;
  ok.file = path;
  ok.identity = identity;
  return ok;
}

template <class Record>
FileStatus save(const Base<Record>& base, const std::string& path, FileLayer& layer,
                Over over = Over::kWhatTheNameLeadsTo) {
  SaveTarget target;
  if (const int e = plan_save(path, over, layer, target))
    return FileStatus::failure(path, err::kFileOpen, e);
  return target.in_place ? save_in_place(base, path, layer)
                         : save_replacing(base, path, target, layer);
}

}  // namespace

bool file_exists(const std::string& path, FileLayer& layer) {
  if (path.empty()) return false;
  const FileLayer::Opened file = layer.open_read(path);
  if (!file.ok()) return false;
  const FileResult<FileInfo> info = file.value->describe();
  file.value->close();
  return info.ok() && !info.value.directory();
}

FileStatus base_load(ApplicantBase& base, const std::string& path, FileLayer& layer,
                     LineNotes* notes) {
  return load(base, path, layer, notes);
}

FileStatus base_load(StudentBase& base, const std::string& path, FileLayer& layer,
                     LineNotes* notes) {
  return load(base, path, layer, notes);
}

template <class Record>
Counted count_file_records(const std::string& path, FileLayer& layer, LineNotes* notes) {
  Counted out;
  out.status = read_file(path, layer, [&](ByteSource& source) {
    // Smaller blocks than a load's: nothing is kept, so they are all the memory it takes.
    LoadOptions options;
    options.block_bytes = kCountBlock;
    options.notes = notes;
    Counted counted = count_records<Record>(source, options);
    out.records = counted.records;
    return counted.status;
  });
  return out;
}

template Counted count_file_records<ApplicantRecord>(const std::string&, FileLayer&, LineNotes*);
template Counted count_file_records<StudentRecord>(const std::string&, FileLayer&, LineNotes*);

template <class Record>
LineNotes note_lines(ByteSource& source) {
  LineNotes notes;
  LoadOptions options;
  options.block_bytes = kCountBlock;
  options.notes = &notes;
  count_records<Record>(source, options);
  return notes;
}

template <class Record>
LineNotes note_file_lines(const std::string& path, FileLayer& layer) {
  LineNotes notes;
  count_file_records<Record>(path, layer, &notes);
  return notes;
}

template LineNotes note_lines<ApplicantRecord>(ByteSource&);
template LineNotes note_lines<StudentRecord>(ByteSource&);
template LineNotes note_file_lines<ApplicantRecord>(const std::string&, FileLayer&);
template LineNotes note_file_lines<StudentRecord>(const std::string&, FileLayer&);

FileStatus base_save(const ApplicantBase& base, const std::string& path, FileLayer& layer) {
  return save(base, path, layer);
}

FileStatus base_save(const StudentBase& base, const std::string& path, FileLayer& layer) {
  return save(base, path, layer);
}

FileStatus base_save_own_file(const ApplicantBase& base, const std::string& path,
                              FileLayer& layer) {
  return save(base, path, layer, Over::kOwnFileOnly);
}

FileStatus base_save_own_file(const StudentBase& base, const std::string& path, FileLayer& layer) {
  return save(base, path, layer, Over::kOwnFileOnly);
}

FileStatus base_save_new_file(const ApplicantBase& base, const std::string& path,
                              FileLayer& layer) {
  return save(base, path, layer, Over::kNothing);
}

FileStatus base_save_new_file(const StudentBase& base, const std::string& path, FileLayer& layer) {
  return save(base, path, layer, Over::kNothing);
}

}  // namespace applicants
