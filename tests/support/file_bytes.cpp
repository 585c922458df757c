/*
 * Moves whole files between disk and a string, in binary mode so that no line ending is translated
 * on the way.
 */
#include "support/file_bytes.hpp"

#include <fstream>
#include <iterator>

namespace applicants::test {

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace applicants::test
