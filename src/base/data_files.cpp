#include "data_files.hpp"

#include <cerrno>
#include <cstring>

#include "bulk_load.hpp"
#include "error_numbers.hpp"

namespace applicants {
namespace {

// Output is gathered into one buffer of about this size and written when it is full.
constexpr std::size_t kWriteBlock = std::size_t{256} * 1024;

class FileSource : public ByteSource {
 public:
  FileSource(FileLayer& layer, FileLayer::Handle handle) : layer_(layer), handle_(handle) {}
  Result read(char* buffer, std::size_t size) override {
    Result r;
    r.error = layer_.read(handle_, buffer, size, r.bytes);
    if (r.error != 0) r.bytes = 0;
    return r;
  }

 private:
  FileLayer& layer_;
  FileLayer::Handle handle_;
};

FileStatus failure(const std::string& path, int number, int os_error) {
  FileStatus s;
  s.error = number;
  s.os_error = os_error;
  s.file = path;
  return s;
}

// What the load opened: a regular file (its identity noted), or the reason it is not read.
FileStatus opened_for_load(FileLayer& layer, FileLayer::Handle handle, const std::string& path) {
  FileStatus status;
  status.file = path;
  FileInfo info;
  if (const int e = layer.describe(handle, info)) {
    status.error = err::kFileOpen;
    status.os_error = e;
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

template <class Record>
FileStatus load(Base<Record>& base, const std::string& path, FileLayer& layer) {
  FileLayer::Handle handle;
  if (const int e = layer.open_read(path, handle)) {
    // A socket cannot be opened at all (ENXIO), nor a device without its driver: what the
    // name is tells more than why the open failed.
    FileStatus status = failure(path, err::kFileOpen, e);
    FileInfo info;
    if (layer.status(path, info) == 0 && !info.regular() && !info.directory()) {
      status.os_error = 0;
      status.not_regular = info.kind;
    }
    return status;
  }
  struct Close {
    FileLayer& layer;
    FileLayer::Handle handle;
    // Everything wanted was read; a fault in closing a file only read from loses nothing.
    ~Close() { layer.close(handle); }
  } close{layer, handle};
  FileStatus status = opened_for_load(layer, handle, path);
  if (!status.ok()) return status;
  FileSource source(layer, handle);
  const FileStatus read = load_records(base, source);
  status.error = read.error;
  status.os_error = read.os_error;
  status.line = read.line;
  status.format = read.format;
  return status;
}

// Writes all of `data`, taking a short write as "go on with the rest" until the file
// refuses: a full disk first stores part of a block, then fails.
int write_all(FileLayer& layer, FileLayer::Handle handle, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t written = 0;
    if (const int e = layer.write(handle, data.data() + done, data.size() - done, written)) {
      return e;
    }
    if (written == 0) return ENOSPC;
    done += written;
  }
  return 0;
}

// Every line goes into one buffer, written out whenever the next line might not fit.
template <class Record>
int write_records(const Base<Record>& base, FileLayer& layer, FileLayer::Handle handle,
                  TerminalFilter filter) {
  std::string buffer(kWriteBlock, '\0');
  std::size_t used = 0;
  std::string line;  // only used on the way to a terminal
  int error = 0;
  auto flush = [&] {
    error = write_all(layer, handle, std::string_view(buffer.data(), used));
    used = 0;
  };
  base_for_each_view(base, [&](const auto& record) {
    if (filter) {
      line.resize(record_line_bound(record));
      line.resize(static_cast<std::size_t>(write_record_line(line.data(), record) - line.data()));
      std::string shown;
      filter(line, shown);
      shown.append("\r\n", 2);
      if (used + shown.size() > buffer.size()) flush();
      if (error == 0) {
        if (shown.size() > buffer.size()) buffer.resize(shown.size());
        std::memcpy(buffer.data() + used, shown.data(), shown.size());
        used += shown.size();
      }
      return error == 0;
    }
    const std::size_t bound = record_line_bound(record) + 2;
    if (used + bound > buffer.size()) {
      flush();
      // A record longer than the whole buffer (texts read from a file have no length limit).
      if (bound > buffer.size()) buffer.resize(bound);
    }
    if (error != 0) return false;
    char* end = write_record_line(buffer.data() + used, record);
    *end++ = '\r';
    *end++ = '\n';
    used = static_cast<std::size_t>(end - buffer.data());
    return true;
  });
  if (error == 0 && used > 0) flush();
  return error;
}

template <class Record>
FileStatus save_in_place(const Base<Record>& base, const std::string& path, FileLayer& layer,
                         TerminalFilter filter) {
  FileLayer::Handle handle;
  if (const int e = layer.open_in_place(path, handle)) return failure(path, err::kFileOpen, e);
  if (!layer.is_terminal(handle)) filter = nullptr;
  const int write_error = write_records(base, layer, handle, filter);
  const int close_error = layer.close(handle);
  if (write_error) return failure(path, err::kWriteFailed, write_error);
  if (close_error) return failure(path, err::kWriteFailed, close_error);
  FileStatus ok;
  ok.file = path;
  return ok;
}

// What a save may write over: the file a name leads to (the operator's choice, links
// followed), or only the name itself and only where it is this user's own.
enum class Over { kWhatTheNameLeadsTo, kOwnFileOnly };

// A regular file, no link, of this user's own, that its owner may write.
bool own_writable_file(const FileInfo& info, FileLayer& layer) {
  return info.regular() && info.owner == layer.user_id() && (info.mode & 0200u) != 0;
}

template <class Record>
FileStatus save(const Base<Record>& base, const std::string& path, FileLayer& layer,
                TerminalFilter filter, Over over = Over::kWhatTheNameLeadsTo) {
  if (path.empty()) return failure(path, err::kFileOpen, ENOENT);
  FileInfo info;
  std::string target = path;
  unsigned mode = 0;
  bool replacing = false;
  const bool own_only = over == Over::kOwnFileOnly;
  if (const int e = own_only ? layer.link_status(path, info) : layer.status(path, info)) {
    if (e != ENOENT) return failure(path, err::kFileOpen, e);
    mode = layer.new_file_mode();
  } else if (own_only && !own_writable_file(info, layer)) {
    return failure(path, err::kFileOpen, EEXIST);
  } else if (info.directory()) {
    return failure(path, err::kFileOpen, EISDIR);
  } else if (!info.regular()) {
    return save_in_place(base, path, layer, filter);
  } else {
    // A file that may not be written is not replaced either, though its directory would
    // allow the rename.
    if (const int w = layer.probe_write(path)) return failure(path, err::kFileOpen, w);
    std::string resolved;
    if (!own_only && layer.resolve(path, resolved) == 0) target = resolved;
    mode = info.mode;
    replacing = true;
  }

  layer.remove_stale_temps(target);
  FileLayer::Handle handle;
  std::string temp;
  if (const int e = layer.create_temp(target, handle, temp)) {
    return failure(path, err::kFileOpen, e);
  }
  int error = write_records(base, layer, handle, nullptr);
  int number = err::kWriteFailed;
  // The new file gets the old one's owner and permissions before anyone can see it under
  // the name; the owner first, as a change of owner may drop set-id bits. Where the system
  // refuses the owner, the file is this user's, as any new file would be.
  if (error == 0 && replacing) layer.set_owner(handle, info.owner, info.group);
  if (error == 0) layer.set_mode(handle, mode);
  if (error == 0) error = layer.sync(handle);
  std::optional<FileIdentity> identity;
  FileInfo written;
  if (error == 0 && layer.describe(handle, written) == 0) identity = written.identity;
  const int close_error = layer.close(handle);
  if (error == 0) error = close_error;
  if (error == 0) {
    error = layer.rename(temp, target);
    number = err::kFileOpen;
  }
  if (error != 0) {
    layer.remove(temp);
    return failure(path, number, error);
  }
  // The rename is done; a directory that cannot be flushed leaves it to the system's own
  // write-back, which is no reason to call a finished save failed.
  layer.sync_directory_of(target);
  // The rename set the file's change time: the file as it now stands under the name, while
  // it is still the one written (else the one written, which the name no longer holds).
  if (identity && layer.link_status(target, written) == 0 &&
      written.identity.device == identity->device && written.identity.inode == identity->inode) {
    identity = written.identity;
  }
  FileStatus ok;
  ok.file = path;
  ok.identity = identity;
  return ok;
}

}  // namespace

bool file_exists(const std::string& path, FileLayer& layer) {
  FileLayer::Handle handle;
  if (path.empty() || layer.open_read(path, handle) != 0) return false;
  FileInfo info;
  const bool readable = layer.describe(handle, info) == 0 && !info.directory();
  layer.close(handle);
  return readable;
}

FileStatus base_load(ApplicantBase& base, const std::string& path, FileLayer& layer) {
  return load(base, path, layer);
}

FileStatus base_load(StudentBase& base, const std::string& path, FileLayer& layer) {
  return load(base, path, layer);
}

FileStatus base_save(const ApplicantBase& base, const std::string& path, FileLayer& layer,
                     TerminalFilter terminal_filter) {
  return save(base, path, layer, terminal_filter);
}

FileStatus base_save(const StudentBase& base, const std::string& path, FileLayer& layer,
                     TerminalFilter terminal_filter) {
  return save(base, path, layer, terminal_filter);
}

FileStatus base_save_own_file(const ApplicantBase& base, const std::string& path,
                              FileLayer& layer) {
  return save(base, path, layer, nullptr, Over::kOwnFileOnly);
}

FileStatus base_save_own_file(const StudentBase& base, const std::string& path, FileLayer& layer) {
  return save(base, path, layer, nullptr, Over::kOwnFileOnly);
}

}  // namespace applicants
