#pragma once
// The operating system's file services, as thin as they come: each call is one system call
// (EINTR retried) and answers 0 or an errno value. Everything else in the program reaches
// files through this interface, so tests can make any step fail (a full disk, a failed read,
// a rename refused) even when they run as root, where permissions stop nothing.
//
// Paths are the file system's bytes (UTF-8), already converted from what the operator typed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

class FileLayer {
 public:
  using Handle = int;

  virtual ~FileLayer() = default;

  // What `path` names, following symbolic links. ENOENT when nothing does.
  virtual int status(const std::string& path, FileInfo& out) = 0;
  // What the name `path` itself is: a symbolic link is kLink, not what it points to.
  virtual int link_status(const std::string& path, FileInfo& out) = 0;
  // The file a path finally names, through every symbolic link, so a save replaces the
  // linked file and keeps the link. REQUIRES: the path names an existing file.
  virtual int resolve(const std::string& path, std::string& out) = 0;

  // Opens an existing file for reading without waiting for anything (a pipe's writer, a
  // device), whatever the path names: describe() the handle to learn what was opened.
  virtual int open_read(const std::string& path, Handle& out) = 0;
  // What the open file `h` is.
  virtual int describe(Handle h, FileInfo& out) = 0;
  // Reads at most `size` bytes; `got` is 0 at the end of the file.
  virtual int read(Handle h, char* buffer, std::size_t size, std::size_t& got) = 0;

  // Creates a new, empty file beside `target` (in its directory) under a name no other file
  // has, for this process only to write; `temp_path` names it: "." + the target's name +
  // kTempMarker + 6 letters or digits (".bit.dat.applicants-Ab12Cd"), or, where that name
  // would be too long, kTempMarker + 6 letters or digits alone.
  virtual int create_temp(const std::string& target, Handle& out, std::string& temp_path) = 0;
  // Removes what saves of `target` left behind when they never finished (the program was
  // killed, the machine went down): the files of create_temp's name for `target` that are
  // regular, belong to this user and were last written before this layer was made (so
  // never those of a save running now in another program). Keeps anything it cannot remove.
  virtual void remove_stale_temps(const std::string& target) = 0;
  // Opens an existing file for writing without emptying it, to learn whether it may be
  // written at all; closes it again at once.
  virtual int probe_write(const std::string& path) = 0;
  // Opens an existing file that is not a regular file (a device, a pipe) for writing in
  // place. Fails rather than waits when a pipe has no reader.
  virtual int open_in_place(const std::string& path, Handle& out) = 0;
  // Writes at most `size` bytes; `written` may be short of `size` (a full disk).
  virtual int write(Handle h, const char* data, std::size_t size, std::size_t& written) = 0;
  // True when the handle is a terminal.
  virtual bool is_terminal(Handle h) = 0;
  virtual int set_mode(Handle h, unsigned mode) = 0;
  // Gives the file to `owner` and `group`, or where this user may not, to `group` alone, or
  // where that is refused too, leaves it as it is (EPERM).
  virtual int set_owner(Handle h, unsigned owner, unsigned group) = 0;
  // Flushes the file's data to the disk.
  virtual int sync(Handle h) = 0;
  virtual int close(Handle h) = 0;
  // Closes a handle only read from, where the layer can on a thread of its own (when more
  // than one processor may be used: usable_cpus), and reports nothing: the last close of a
  // file that no name holds any more gives its pages back, which for a large file takes a
  // while nobody need wait for.
  virtual void close_later(Handle h) { close(h); }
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

// What every temporary of a save carries in its name, after the target's name.
inline constexpr std::string_view kTempMarker = ".applicants-";

// The real thing, on POSIX calls.
class PosixFileLayer : public FileLayer {
 public:
  PosixFileLayer();
  int status(const std::string& path, FileInfo& out) override;
  int link_status(const std::string& path, FileInfo& out) override;
  int resolve(const std::string& path, std::string& out) override;
  int open_read(const std::string& path, Handle& out) override;
  int describe(Handle h, FileInfo& out) override;
  int read(Handle h, char* buffer, std::size_t size, std::size_t& got) override;
  int create_temp(const std::string& target, Handle& out, std::string& temp_path) override;
  void remove_stale_temps(const std::string& target) override;
  int probe_write(const std::string& path) override;
  int open_in_place(const std::string& path, Handle& out) override;
  int write(Handle h, const char* data, std::size_t size, std::size_t& written) override;
  bool is_terminal(Handle h) override;
  int set_mode(Handle h, unsigned mode) override;
  int set_owner(Handle h, unsigned owner, unsigned group) override;
  int sync(Handle h) override;
  int close(Handle h) override;
  void close_later(Handle h) override;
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
