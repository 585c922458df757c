#include "file_layer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace abit {
namespace {

// The directory part of a path with its final "/", or "" for a bare name.
std::string directory_prefix(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int make_temp(std::string name, FileLayer::Handle& out, std::string& temp_path) {
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd;
  do {
    fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  out = fd;
  temp_path.assign(buffer.data());
  return 0;
}

int sync_descriptor(int fd) {
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

}  // namespace

int PosixFileLayer::status(const std::string& path, FileInfo& out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  out.regular = S_ISREG(st.st_mode);
  out.directory = S_ISDIR(st.st_mode);
  out.mode = static_cast<unsigned>(st.st_mode) & 07777u;
  return 0;
}

int PosixFileLayer::resolve(const std::string& path, std::string& out) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return errno;
  out.assign(real.get());
  return 0;
}

int PosixFileLayer::probe_read(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  }
  ::close(fd);
  return error;
}

int PosixFileLayer::open_read(const std::string& path, Handle& out) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  out = fd;
  return 0;
}

int PosixFileLayer::read(Handle h, char* buffer, std::size_t size, std::size_t& got) {
  ssize_t n;
  do {
    n = ::read(h, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  got = static_cast<std::size_t>(n);
  return 0;
}

int PosixFileLayer::create_temp(const std::string& target, Handle& out, std::string& temp_path) {
  const std::string dir = directory_prefix(target);
  const std::string base = target.substr(dir.size());
  // A hidden name after the target, so a stray one left by a crash is easy to place.
  int error = make_temp(dir + "." + base + ".XXXXXX", out, temp_path);
  if (error == ENAMETOOLONG) error = make_temp(dir + ".save-XXXXXX", out, temp_path);
  return error;
}

int PosixFileLayer::probe_write(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

int PosixFileLayer::open_in_place(const std::string& path, Handle& out) {
  int fd;
  // O_NONBLOCK so that a pipe nobody reads fails at once (ENXIO) instead of hanging the
  // program; writes then block as usual.
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  out = fd;
  return 0;
}

int PosixFileLayer::write(Handle h, const char* data, std::size_t size, std::size_t& written) {
  ssize_t n;
  do {
    n = ::write(h, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  written = static_cast<std::size_t>(n);
  return 0;
}

bool PosixFileLayer::is_terminal(Handle h) { return ::isatty(h) == 1; }

int PosixFileLayer::set_mode(Handle h, unsigned mode) {
  if (::fchmod(h, static_cast<mode_t>(mode)) != 0) return errno;
  return 0;
}

int PosixFileLayer::sync(Handle h) { return sync_descriptor(h); }

int PosixFileLayer::close(Handle h) {
  // Never retried: on Linux the descriptor is gone even when close reports EINTR.
  if (::close(h) != 0 && errno != EINTR) return errno;
  return 0;
}

int PosixFileLayer::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  return 0;
}

int PosixFileLayer::remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return errno;
  return 0;
}

int PosixFileLayer::sync_directory_of(const std::string& path) {
  const std::string prefix = directory_prefix(path);
  const std::string dir = prefix.empty() ? std::string(".") : prefix;
  int fd;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  const int error = sync_descriptor(fd);
  ::close(fd);
  return error;
}

unsigned PosixFileLayer::new_file_mode() {
  // umask can only be read by setting it; the program is single-threaded.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

FileLayer& posix_file_layer() {
  static PosixFileLayer layer;
  return layer;
}

}  // namespace abit
