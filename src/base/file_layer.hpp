#pragma once
// The operating system's file services, as thin as they come: each call is one system call
// (EINTR retried) and answers its result or an errno value (FileResult). Everything else in
// the program reaches files through these interfaces, so tests can make any step fail (a
// full disk, a failed read, a rename refused) even when they run as root, where permissions
// stop nothing. As in SQLite's VFS, the calls on names and directories (FileLayer) hand out
// open files (OpenFile) that carry the calls on one file; a layer that changes a few calls
// derives from a decorator below and overrides only those.
//
// Paths are the file system's bytes (UTF-8), already converted from what the operator typed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace applicants {

// A time as the file system keeps it; ordered, earlier first.
struct FileTime {
  std::int64_t s = 0;
  std::int64_t ns = 0;
  friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// Which file a name stands for, and the state of its content: the same device, inode, size,
// modification time and change time mean nobody has written or replaced it since. The change
// time is the one no program can set back (`touch -r` sets only the other two), so a file
// rewritten in place, or removed and copied anew onto the same inode, differs in it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  FileTime modified;
  FileTime changed;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a name stands for. Only a regular file holds data to load; the others are told apart
// so a refusal can say what was found. A symbolic link is seen only by link_status().
enum class FileKind { kRegular, kDirectory, kPipe, kDevice, kSocket, kLink, kOther };

struct FileInfo {
  FileKind kind = FileKind::kOther;
  bool regular() const { return kind == FileKind::kRegular; }
  bool directory() const { return kind == FileKind::kDirectory; }
  unsigned mode = 0;   // permission bits (07777)
  unsigned owner = 0;  // user and group ids
  unsigned group = 0;
  FileIdentity identity;
};

// What a call of the file layer answers where it yields something: the value, or the errno
// value of the failure (`error`, the value then left as it is made). A call that yields
// nothing answers the errno value alone, 0 on success.
template <class T>
struct FileResult {
  T value{};
  int error = 0;

  bool ok() const { return error == 0; }
  static FileResult failure(int error) {
    FileResult result;
    result.error = error;
    return result;
  }
};

// One open file: the calls on what an open of FileLayer handed out. Dropping it closes it
// where close() or close_later() did not, reporting nothing.
class OpenFile {
 public:
  virtual ~OpenFile() = default;

  // What the open file is.
  virtual FileResult<FileInfo> describe() = 0;
  // Reads at most `size` bytes: how many, 0 at the end of the file.
  virtual FileResult<std::size_t> read(char* buffer, std::size_t size) = 0;
  // Waits until a read would not fail for want of data (EAGAIN): data came, or the end, or
  // the first writer of a FIFO opened without one.
  virtual int wait_to_read() = 0;
  // Writes at most `size` bytes: how many, which may be short of `size` (a full disk).
  virtual FileResult<std::size_t> write(const char* data, std::size_t size) = 0;
  // True when the file is a terminal.
  virtual bool is_terminal() = 0;
  virtual int set_mode(unsigned mode) = 0;
  // Gives the file to `owner` and `group`, or where this user may not, to `group` alone, or
  // where that is refused too, leaves it as it is (EPERM).
  virtual int set_owner(unsigned owner, unsigned group) = 0;
  // Flushes the file's data to the disk.
  virtual int sync() = 0;
  virtual int close() = 0;
  // Closes a file only read from, where the layer can on a thread of its own (when more
  // than one processor may be used: usable_cpus), and reports nothing: the last close of a
  // file that no name holds any more gives its pages back, which for a large file takes a
  // while nobody need wait for.
  virtual void close_later() { close(); }
};

// Writes all of `bytes` to `file`, taking a short write as "go on with the rest" until the
// file refuses: a full disk first stores part of a block, then fails (ENOSPC where a write
// stores nothing). 0, or the errno value.
int write_all(OpenFile& file, std::string_view bytes);

// A new file create_temp made, and its name.
struct TempFile {
  std::unique_ptr<OpenFile> file;
  std::string path;
};

// The calls on names and directories, and the opens that hand out an OpenFile.
class FileLayer {
 public:
  using Opened = FileResult<std::unique_ptr<OpenFile>>;

  virtual ~FileLayer() = default;

  // What `path` names, following symbolic links. ENOENT when nothing does.
  virtual FileResult<FileInfo> status(const std::string& path) = 0;
  // What the name `path` itself is: a symbolic link is kLink, not what it points to.
  virtual FileResult<FileInfo> link_status(const std::string& path) = 0;
  // The file a path finally names, through every symbolic link, so a save replaces the
  // linked file and keeps the link. REQUIRES: the path names an existing file.
  virtual FileResult<std::string> resolve(const std::string& path) = 0;

  // Opens an existing file for reading without waiting for anything (a pipe's writer, a
  // device), whatever the path names: describe() the file to learn what was opened.
  virtual Opened open_read(const std::string& path) = 0;
  // Opens an existing file that is not a regular file (a device, a pipe) for writing in
  // place. Fails rather than waits when a pipe has no reader.
  virtual Opened open_in_place(const std::string& path) = 0;
  // Creates a new, empty file beside `target` (in its directory) under a name no other file
  // has, for this process only to write; its path is "." + the target's name + kTempMarker
  // + 6 letters or digits (".bit.dat.applicants-Ab12Cd"), or, where that name would be too
  // long, kTempMarker + 6 letters or digits alone.
  virtual FileResult<TempFile> create_temp(const std::string& target) = 0;
  // The descriptor `descriptor` this process holds already (standard input) as an open
  // file; closing that leaves the descriptor open.
  virtual std::unique_ptr<OpenFile> borrow(int descriptor) = 0;

  // Removes what saves of `target` left behind when they never finished (the program was
  // killed, the machine went down): the files of create_temp's name for `target` that are
  // regular, belong to this user and were last written before this layer was made (so
  // never those of a save running now in another program). Keeps anything it cannot remove.
  virtual void remove_stale_temps(const std::string& target) = 0;
  // Opens an existing file for writing without emptying it, to learn whether it may be
  // written at all; closes it again at once.
  virtual int probe_write(const std::string& path) = 0;
  // Replaces `to` by `from` in one step.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Gives `from` the name `to` in one step only where nothing has that name: EEXIST when
  // something has, whatever it is, so two programs never take one name.
  virtual int rename_new(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
  // Flushes the directory holding `path`, so a rename in it survives a crash.
  virtual int sync_directory_of(const std::string& path) = 0;
  // The permission bits of a newly created ordinary file (0666 less the umask).
  virtual unsigned new_file_mode() = 0;
  // The user this process acts as (its effective user id): whose files it may call its own.
  virtual unsigned user_id() = 0;
  // The user's home directory ($HOME, else the user database's), without a final "/" unless
  // it is "/"; "" when there is none to be found.
  virtual std::string home_directory() = 0;
};

// An open file that hands every call to the one it wraps: the base of one that changes a
// few of them and overrides only those.
class OpenFileDecorator : public OpenFile {
 public:
  explicit OpenFileDecorator(std::unique_ptr<OpenFile> inner) : inner_(std::move(inner)) {}

  FileResult<FileInfo> describe() override { return inner_->describe(); }
  FileResult<std::size_t> read(char* buffer, std::size_t size) override {
    return inner_->read(buffer, size);
  }
  int wait_to_read() override { return inner_->wait_to_read(); }
  FileResult<std::size_t> write(const char* data, std::size_t size) override {
    return inner_->write(data, size);
  }
  bool is_terminal() override { return inner_->is_terminal(); }
  int set_mode(unsigned mode) override { return inner_->set_mode(mode); }
  int set_owner(unsigned owner, unsigned group) override { return inner_->set_owner(owner, group); }
  int sync() override { return inner_->sync(); }
  int close() override { return inner_->close(); }
  void close_later() override { inner_->close_later(); }

 protected:
  OpenFile& inner() { return *inner_; }

 private:
  std::unique_ptr<OpenFile> inner_;
};

// A file layer that hands every call to the one it wraps: the base of one that changes a
// few of them and overrides only those.
class FileLayerDecorator : public FileLayer {
 public:
  explicit FileLayerDecorator(FileLayer& inner) : inner_(inner) {}

  FileResult<FileInfo> status(const std::string& path) override { return inner_.status(path); }
  FileResult<FileInfo> link_status(const std::string& path) override {
    return inner_.link_status(path);
  }
  FileResult<std::string> resolve(const std::string& path) override { return inner_.resolve(path); }
  Opened open_read(const std::string& path) override { return inner_.open_read(path); }
  Opened open_in_place(const std::string& path) override { return inner_.open_in_place(path); }
  FileResult<TempFile> create_temp(const std::string& target) override {
    return inner_.create_temp(target);
  }
  std::unique_ptr<OpenFile> borrow(int descriptor) override { return inner_.borrow(descriptor); }
  void remove_stale_temps(const std::string& target) override { inner_.remove_stale_temps(target); }
  int probe_write(const std::string& path) override { return inner_.probe_write(path); }
  int rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  int rename_new(const std::string& from, const std::string& to) override {
    return inner_.rename_new(from, to);
  }
  int remove(const std::string& path) override { return inner_.remove(path); }
  int sync_directory_of(const std::string& path) override { return inner_.sync_directory_of(path); }
  unsigned new_file_mode() override { return inner_.new_file_mode(); }
  unsigned user_id() override { return inner_.user_id(); }
  std::string home_directory() override { return inner_.home_directory(); }

 protected:
  FileLayer& inner() { return inner_; }

 private:
  FileLayer& inner_;
};

// What every temporary of a save carries in its name, after the target's name.
inline constexpr std::string_view kTempMarker = ".applicants-";

// The real thing, on POSIX calls.
class PosixFileLayer : public FileLayer {
 public:
  PosixFileLayer();
  FileResult<FileInfo> status(const std::string& path) override;
  FileResult<FileInfo> link_status(const std::string& path) override;
  FileResult<std::string> resolve(const std::string& path) override;
  Opened open_read(const std::string& path) override;
  Opened open_in_place(const std::string& path) override;
  FileResult<TempFile> create_temp(const std::string& target) override;
  std::unique_ptr<OpenFile> borrow(int descriptor) override;
  void remove_stale_temps(const std::string& target) override;
  int probe_write(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int rename_new(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int sync_directory_of(const std::string& path) override;
  unsigned new_file_mode() override;
  unsigned user_id() override;
  std::string home_directory() override;

 private:
  // When the layer was made, on the clock the file system stamps files with.
  FileTime made_;
};

// The process's one PosixFileLayer.
FileLayer& posix_file_layer();

}  // namespace applicants
