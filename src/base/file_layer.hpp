#pragma once
// The operating system's file services, as thin as they come: each call is one system call
// (EINTR retried) and answers 0 or an errno value. Everything else in the program reaches
// files through this interface, so tests can make any step fail (a full disk, a failed read,
// a rename refused) even when they run as root, where permissions stop nothing.
//
// Paths are the file system's bytes (UTF-8), already converted from what the operator typed.

#include <cstddef>
#include <string>

namespace abit {

struct FileInfo {
  bool regular = false;    // a plain file
  bool directory = false;
  unsigned mode = 0;       // permission bits (07777)
};

class FileLayer {
 public:
  using Handle = int;

  virtual ~FileLayer() = default;

  // What `path` names, following symbolic links. ENOENT when nothing does.
  virtual int status(const std::string& path, FileInfo& out) = 0;
  // The file a path finally names, through every symbolic link, so a save replaces the
  // linked file and keeps the link. REQUIRES: the path names an existing file.
  virtual int resolve(const std::string& path, std::string& out) = 0;

  // Opens `path` for reading and closes it at once; EISDIR for a directory. Does not wait
  // for a pipe's writer.
  virtual int probe_read(const std::string& path) = 0;
  // Opens an existing file for reading.
  virtual int open_read(const std::string& path, Handle& out) = 0;
  // Reads at most `size` bytes; `got` is 0 at the end of the file.
  virtual int read(Handle h, char* buffer, std::size_t size, std::size_t& got) = 0;

  // Creates a new, empty file beside `target` (in its directory) under a name no other file
  // has, for this process only to write; `temp_path` names it.
  virtual int create_temp(const std::string& target, Handle& out, std::string& temp_path) = 0;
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
  // Flushes the file's data to the disk.
  virtual int sync(Handle h) = 0;
  virtual int close(Handle h) = 0;
  // Replaces `to` by `from` in one step.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
  // Flushes the directory holding `path`, so a rename in it survives a crash.
  virtual int sync_directory_of(const std::string& path) = 0;
  // The permission bits of a newly created ordinary file (0666 less the umask).
  virtual unsigned new_file_mode() = 0;
};

// The real thing, on POSIX calls.
class PosixFileLayer : public FileLayer {
 public:
  int status(const std::string& path, FileInfo& out) override;
  int resolve(const std::string& path, std::string& out) override;
  int probe_read(const std::string& path) override;
  int open_read(const std::string& path, Handle& out) override;
  int read(Handle h, char* buffer, std::size_t size, std::size_t& got) override;
  int create_temp(const std::string& target, Handle& out, std::string& temp_path) override;
  int probe_write(const std::string& path) override;
  int open_in_place(const std::string& path, Handle& out) override;
  int write(Handle h, const char* data, std::size_t size, std::size_t& written) override;
  bool is_terminal(Handle h) override;
  int set_mode(Handle h, unsigned mode) override;
  int sync(Handle h) override;
  int close(Handle h) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int sync_directory_of(const std::string& path) override;
  unsigned new_file_mode() override;
};

// The process's one PosixFileLayer.
FileLayer& posix_file_layer();

}  // namespace abit
