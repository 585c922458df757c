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
#include <memory>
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

// Fails the first call of one kind with `error`, on the names or on any file it opened;
// writes may also be cut short after a number of bytes, as a disk that fills up does.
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

  FileResult<FileInfo> status(const std::string& p) override {
    return hit(Op::kStatus) ? FileResult<FileInfo>::failure(error_) : PosixFileLayer::status(p);
  }
  Opened open_read(const std::string& p) override {
    return hit(Op::kOpenRead) ? Opened::failure(error_) : faulty(PosixFileLayer::open_read(p));
  }
  FileResult<TempFile> create_temp(const std::string& t) override {
    if (hit(Op::kCreateTemp)) return FileResult<TempFile>::failure(error_);
    FileResult<TempFile> made = PosixFileLayer::create_temp(t);
    if (!made.ok()) return made;
    last_temp_ = made.value.path;
    made.value.file = std::make_unique<File>(*this, std::move(made.value.file));
    return made;
  }
  int probe_write(const std::string& p) override {
    return hit(Op::kProbeWrite) ? error_ : PosixFileLayer::probe_write(p);
  }
  Opened open_in_place(const std::string& p) override {
    return hit(Op::kOpenInPlace) ? Opened::failure(error_)
                                 : faulty(PosixFileLayer::open_in_place(p));
  }
  std::unique_ptr<OpenFile> borrow(int descriptor) override {
    return std::make_unique<File>(*this, PosixFileLayer::borrow(descriptor));
  }
  int rename(const std::string& f, const std::string& t) override {
    return hit(Op::kRename) ? error_ : PosixFileLayer::rename(f, t);
  }
  std::string home_directory() override { return home_; }
  unsigned user_id() override { return user_ ? *user_ : PosixFileLayer::user_id(); }

 private:
  // A file the layer opened: its reads, writes, flushes and closes may fail.
  class File : public OpenFileDecorator {
   public:
    File(FaultyFileLayer& layer, std::unique_ptr<OpenFile> inner)
        : OpenFileDecorator(std::move(inner)), layer_(layer) {}
    FileResult<std::size_t> read(char* b, std::size_t n) override {
      return layer_.hit(Op::kRead) ? FileResult<std::size_t>::failure(layer_.error_)
                                   : inner().read(b, n);
    }
    FileResult<std::size_t> write(const char* d, std::size_t n) override {
      if (layer_.hit(Op::kWrite)) return FileResult<std::size_t>::failure(layer_.error_);
      auto& disk_left = layer_.disk_left_;
      if (disk_left) {
        if (*disk_left == 0) return FileResult<std::size_t>::failure(ENOSPC);
        n = std::min(n, *disk_left);
      }
      const FileResult<std::size_t> written = inner().write(d, n);
      if (written.ok()) {
        layer_.written_.append(d, written.value);
        if (disk_left) *disk_left -= written.value;
      }
      return written;
    }
    bool is_terminal() override { return layer_.terminal_ || inner().is_terminal(); }
    int sync() override { return layer_.hit(Op::kSync) ? layer_.error_ : inner().sync(); }
    int close() override {
      const int e = inner().close();
      return layer_.hit(Op::kClose) ? layer_.error_ : e;
    }

   private:
    FaultyFileLayer& layer_;
  };

  Opened faulty(Opened opened) {
    if (opened.ok()) opened.value = std::make_unique<File>(*this, std::move(opened.value));
    return opened;
  }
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
