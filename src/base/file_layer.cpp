#include "file_layer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "parallel.hpp"

namespace applicants {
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

FileTime modified(const struct stat& st) { return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}; }
FileTime changed(const struct stat& st) { return {st.st_ctim.tv_sec, st.st_ctim.tv_nsec}; }

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISLNK(mode)) return FileKind::kLink;
  return FileKind::kOther;
}

FileInfo info_of(const struct stat& st) {
  FileInfo out;
  out.kind = kind_of(st.st_mode);
  out.mode = static_cast<unsigned>(st.st_mode) & 07777u;
  out.owner = st.st_uid;
  out.group = st.st_gid;
  out.identity.device = st.st_dev;
  out.identity.inode = st.st_ino;
  out.identity.size = static_cast<std::uint64_t>(st.st_size);
  out.identity.modified = modified(st);
  out.identity.changed = changed(st);
  return out;
}

// True for the names create_temp gives under `prefix`: the prefix, then exactly the six
// letters or digits mkostemp puts in.
bool is_temp_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
  for (const char c : name.substr(prefix.size())) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

std::string temp_prefix(const std::string& base) { return "." + base + std::string(kTempMarker); }

int sync_descriptor(int fd) {
  return retry_on_eintr([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
}

// An open descriptor, closed with this unless it is only borrowed.
class PosixOpenFile : public OpenFile {
 public:
  PosixOpenFile(int fd, bool owned) : fd_(fd), owned_(owned) {}
  PosixOpenFile(const PosixOpenFile&) = delete;
  PosixOpenFile& operator=(const PosixOpenFile&) = delete;
  ~PosixOpenFile() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }

  FileResult<FileInfo> describe() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return FileResult<FileInfo>::failure(errno);
    return {info_of(st)};
  }
  FileResult<std::size_t> read(char* buffer, std::size_t size) override {
    const ssize_t n = retry_on_eintr([&] { return ::read(fd_, buffer, size); });
    if (n < 0) return FileResult<std::size_t>::failure(errno);
    return {static_cast<std::size_t>(n)};
  }
  int wait_to_read() override {
    pollfd wait{fd_, POLLIN, 0};
    if (::poll(&wait, 1, -1) < 0 && errno != EINTR) return errno;
    return 0;
  }
  FileResult<std::size_t> write(const char* data, std::size_t size) override {
    const ssize_t n = retry_on_eintr([&] { return ::write(fd_, data, size); });
    if (n < 0) return FileResult<std::size_t>::failure(errno);
    return {static_cast<std::size_t>(n)};
  }
  bool is_terminal() override { return ::isatty(fd_) == 1; }
  int set_mode(unsigned mode) override {
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return errno;
    return 0;
  }
  int set_owner(unsigned owner, unsigned group) override {
    if (::fchown(fd_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0) return 0;
    if (errno != EPERM) return errno;
    // Not the owner's to give: the group still may be, when this user is one of it.
    if (::fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0) return 0;
    return errno;
  }
  int sync() override { return sync_descriptor(fd_); }
  int close() override {
    const int fd = std::exchange(fd_, -1);
    if (!owned_) return 0;
    // Never retried: on Linux the descriptor is gone even when close reports EINTR.
    if (::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
  }
  void close_later() override {
    const int fd = std::exchange(fd_, -1);
    if (!owned_) return;
    // With one processor to use, a thread would only take turns with this one.
    if (usable_cpus() <= 1) {
      ::close(fd);
      return;
    }
    try {
      std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
      ::close(fd);
    }
  }

 private:
  int fd_;
  bool owned_;
};

FileLayer::Opened opened(Descriptor& fd) {
  if (fd.error()) return FileLayer::Opened::failure(fd.error());
  return {std::make_unique<PosixOpenFile>(fd.release(), true)};
}

FileResult<TempFile> make_temp(std::string name) {
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = retry_on_eintr([&] { return ::mkostemp(buffer.data(), O_CLOEXEC); });
  if (fd < 0) return FileResult<TempFile>::failure(errno);
  return {{std::make_unique<PosixOpenFile>(fd, true), std::string(buffer.data())}};
}

}  // namespace

int write_all(OpenFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const FileResult<std::size_t> written = file.write(bytes.data(), bytes.size());
    if (!written.ok()) return written.error;
    if (written.value == 0) return ENOSPC;
    bytes.remove_prefix(written.value);
  }
  return 0;
}

PosixFileLayer::PosixFileLayer() {
  timespec now{};
#ifdef CLOCK_REALTIME_COARSE
  // The clock the kernel stamps files with: a file written a moment after this counts as
  // newer, never older, which a finer clock could not promise.
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
  ::clock_gettime(CLOCK_REALTIME, &now);
#endif
  made_ = {now.tv_sec, now.tv_nsec};
}

FileResult<FileInfo> PosixFileLayer::status(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FileResult<FileInfo>::failure(errno);
  return {info_of(st)};
}

FileResult<FileInfo> PosixFileLayer::link_status(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return FileResult<FileInfo>::failure(errno);
  return {info_of(st)};
}

FileResult<std::string> PosixFileLayer::resolve(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return FileResult<std::string>::failure(errno);
  return {std::string(real.get())};
}

FileLayer::Opened PosixFileLayer::open_read(const std::string& path) {
  // O_NONBLOCK: a pipe opens without a writer and a device without waiting for its line;
  // reads of a regular file are not affected.
  Descriptor fd(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  return opened(fd);
}

FileLayer::Opened PosixFileLayer::open_in_place(const std::string& path) {
  // O_NONBLOCK so that a pipe nobody reads fails at once (ENXIO) instead of hanging the
  // program; writes then block as usual.
  Descriptor fd(path, O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK);
  if (fd.error()) return Opened::failure(fd.error());
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return Opened::failure(errno);
  }
  return opened(fd);
}

FileResult<TempFile> PosixFileLayer::create_temp(const std::string& target) {
  const std::string dir = directory_prefix(target);
  const std::string base = target.substr(dir.size());
  // A hidden name after the target, so a stray one left by a crash is easy to place.
  FileResult<TempFile> made = make_temp(dir + temp_prefix(base) + "XXXXXX");
  if (made.error == ENAMETOOLONG) made = make_temp(dir + std::string(kTempMarker) + "XXXXXX");
  return made;
}

std::unique_ptr<OpenFile> PosixFileLayer::borrow(int descriptor) {
  return std::make_unique<PosixOpenFile>(descriptor, false);
}

void PosixFileLayer::remove_stale_temps(const std::string& target) {
  const std::string dir = directory_prefix(target);
  const std::string prefix = temp_prefix(target.substr(dir.size()));
  Descriptor dir_fd(dir.empty() ? std::string(".") : dir, O_RDONLY | O_DIRECTORY);
  if (dir_fd.error()) return;
  // fdopendir takes the descriptor over; closedir closes it.
  DIR* listing = ::fdopendir(dir_fd.get());
  if (!listing) return;
  dir_fd.release();
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(listing)) {
    if (!is_temp_name(entry->d_name, prefix)) continue;
    struct stat st;
    if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == me && modified(st) < made_) {
      ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
  }
  ::closedir(listing);
}

int PosixFileLayer::probe_write(const std::string& path) {
  return Descriptor(path, O_WRONLY | O_NOCTTY | O_NONBLOCK).error();
}

int PosixFileLayer::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  return 0;
}

int PosixFileLayer::rename_new(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a second name, taken only where none is, then the first
  // given up.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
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
  // umask can only be read by setting it. Only the load's worker threads run beside the
  // caller, and they create no files, so none of them sees the mask at 0 meanwhile.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

unsigned PosixFileLayer::user_id() { return ::geteuid(); }

std::string PosixFileLayer::home_directory() {
  std::string home;
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

FileLayer& posix_file_layer() {
  static PosixFileLayer layer;
  return layer;
}

}  // namespace applicants
