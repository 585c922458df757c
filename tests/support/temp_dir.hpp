#pragma once
// A fresh directory made the current one for the life of the object, removed afterwards, so
// that tests of the program's default files ("bit.dat") never see one another's files.

#include <filesystem>
#include <string>

namespace applicants::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to `name` in the directory.
  void write(const std::string& name, const std::string& bytes) const;
  // The bytes of `name`, or "" when it does not exist.
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace applicants::test
