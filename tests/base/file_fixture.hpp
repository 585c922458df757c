#pragma once
// A private directory for tests that touch files, made the current directory while a test
// runs, and a file layer that fails where a test tells it to.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_layer.hpp"
#include "support/temp_dir.hpp"

namespace applicants::test {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.emplace();
    dir_ = temp_->path().string();
  }
  void TearDown() override { temp_.reset(); }

  static void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }
  // The names in the test directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // A private device node (root only): a full disk (1, 7) or a null device (1, 3). False,
  // and the test should skip, where the system does not let us make one.
  static bool make_device(const std::string& path, unsigned minor) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
  }

  std::optional<TempDir> temp_;
  std::string dir_;
};

// Fails the first call of one kind with `error`; writes may also be cut short after a number
// of bytes, as a disk that fills up does.
class FaultyFileLayer : public PosixFileLayer {
 public:
  enum class Op {
    kNone,
    kStatus,
    kOpenRead,
    kRead,
    kCreateTemp,
    kProbeWrite,
    kOpenInPlace,
    kWrite,
    kSync,
    kClose,
    kRename
  };

  FaultyFileLayer(Op op = Op::kNone, int error = 0) : op_(op), error_(error) {}

  // Writes store `bytes` in all, then fail with ENOSPC.
  void fill_disk_after(std::size_t bytes) { disk_left_ = bytes; }
  void pretend_terminal() { terminal_ = true; }
  // The home directory the layer gives; none unless set, so no test writes in the real one.
  void set_home(std::string home) { home_ = std::move(home); }
  // The user the layer acts as, where a test needs another than the real one (root owns
  // every file a test as root makes).
  void set_user(unsigned uid) { user_ = uid; }
  // Everything written, in order.
  const std::string& written() const { return written_; }
  // The path of the last temporary file created.
  const std::string& last_temp() const { return last_temp_; }

  int status(const std::string& p, FileInfo& out) override {
    return hit(Op::kStatus) ? error_ : PosixFileLayer::status(p, out);
  }
  int open_read(const std::string& p, Handle& h) override {
    return hit(Op::kOpenRead) ? error_ : PosixFileLayer::open_read(p, h);
  }
  int read(Handle h, char* b, std::size_t n, std::size_t& got) override {
    return hit(Op::kRead) ? error_ : PosixFileLayer::read(h, b, n, got);
  }
  int create_temp(const std::string& t, Handle& h, std::string& p) override {
    if (hit(Op::kCreateTemp)) return error_;
    const int e = PosixFileLayer::create_temp(t, h, p);
    if (e == 0) last_temp_ = p;
    return e;
  }
  int probe_write(const std::string& p) override {
    return hit(Op::kProbeWrite) ? error_ : PosixFileLayer::probe_write(p);
  }
  int open_in_place(const std::string& p, Handle& h) override {
    return hit(Op::kOpenInPlace) ? error_ : PosixFileLayer::open_in_place(p, h);
  }
  int write(Handle h, const char* d, std::size_t n, std::size_t& written) override {
    if (hit(Op::kWrite)) return error_;
    if (disk_left_) {
      if (*disk_left_ == 0) return ENOSPC;
      n = std::min(n, *disk_left_);
    }
    const int e = PosixFileLayer::write(h, d, n, written);
    if (e == 0) {
      written_.append(d, written);
      if (disk_left_) *disk_left_ -= written;
    }
    return e;
  }
  bool is_terminal(Handle h) override { return terminal_ || PosixFileLayer::is_terminal(h); }
  int sync(Handle h) override { return hit(Op::kSync) ? error_ : PosixFileLayer::sync(h); }
  int close(Handle h) override {
    const int e = PosixFileLayer::close(h);
    return hit(Op::kClose) ? error_ : e;
  }
  int rename(const std::string& f, const std::string& t) override {
    return hit(Op::kRename) ? error_ : PosixFileLayer::rename(f, t);
  }
  std::string home_directory() override { return home_; }
  unsigned user_id() override { return user_ ? *user_ : PosixFileLayer::user_id(); }

 private:
  bool hit(Op op) {
    if (op != op_ || done_) return false;
    done_ = true;
    return true;
  }
  Op op_;
  int error_;
  bool done_ = false;
  bool terminal_ = false;
  std::optional<std::size_t> disk_left_;
  std::string written_;
  std::string last_temp_;
  std::string home_;
  std::optional<unsigned> user_;
};

}  // namespace applicants::test
