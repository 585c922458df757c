#pragma once
// A file's bytes, written and read whole, for tests that set up or look at the files a
// program works in.

#include <filesystem>
#include <string>

namespace applicants::test {

// Writes `bytes` as the whole of `path`.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// The bytes of `path`; "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace applicants::test
