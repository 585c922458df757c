#include "file_layer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace abit {
namespace {

// Runs `call` again for as long as it fails with EINTR: a signal came before it did anything.
template <class Call>
auto retry_on_eintr(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// A descriptor opened on construction and closed when it goes out of scope, unless handed
// on by release(). Never the controlling terminal, never inherited by a child.
class Descriptor {
 public:
  Descriptor(const std::string& path, int flags)
      : fd_(retry_on_eintr([&] { return ::open(path.c_str(), flags | O_CLOEXEC); })),
        error_(fd_ < 0 ? errno : 0) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  // 0 when the file is open, else the errno value of the failed open.
  int error() const { return error_; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
  int error_;
};

// The directory part of a path with its final "/", or "" for a bare name.
std::string directory_prefix(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int make_temp(std::string name, FileLayer::Handle& out, std::string& temp_path) {
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = retry_on_eintr([&] { return ::mkostemp(buffer.data(), O_CLOEXEC); });
  if (fd < 0) return errno;
  out = fd;
  temp_path.assign(buffer.data());
  return 0;
}

int sync_descriptor(int fd) {
  return retry_on_eintr([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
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
  Descriptor fd(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd.error()) return fd.error();
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

int PosixFileLayer::open_read(const std::string& path, Handle& out) {
  Descriptor fd(path, O_RDONLY | O_NOCTTY);
  if (fd.error()) return fd.error();
  out = fd.release();
  return 0;
}

int PosixFileLayer::read(Handle h, char* buffer, std::size_t size, std::size_t& got) {
  const ssize_t n = retry_on_eintr([&] { return ::read(h, buffer, size); });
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
  return Descriptor(path, O_WRONLY | O_NOCTTY | O_NONBLOCK).error();
}

int PosixFileLayer::open_in_place(const std::string& path, Handle& out) {
  // O_NONBLOCK so that a pipe nobody reads fails at once (ENXIO) instead of hanging the
  // program; writes then block as usual.
  Descriptor fd(path, O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK);
  if (fd.error()) return fd.error();
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
  out = fd.release();
  return 0;
}

int PosixFileLayer::write(Handle h, const char* data, std::size_t size, std::size_t& written) {
  const ssize_t n = retry_on_eintr([&] { return ::write(h, data, size); });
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
  Descriptor fd(prefix.empty() ? std::string(".") : prefix, O_RDONLY | O_DIRECTORY);
  if (fd.error()) return fd.error();
  return sync_descriptor(fd.get());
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
