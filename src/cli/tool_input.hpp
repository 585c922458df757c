#pragma once
// What the tools read besides regular files: standard input ("-"), pipes and FIFOs. They are
// read as a stream, to their end, waiting for a writer that is slow or not there yet.

#include <string>
#include <string_view>

#include "base/bulk_load.hpp"
#include "base/file_layer.hpp"

namespace applicants::cli {

// Bytes asked of a file or a pipe at a time.
inline constexpr std::size_t kReadBlock = std::size_t{256} * 1024;

// The bytes of an open file. A file opened without waiting (FileLayer::open_read on a FIFO)
// is waited on until a writer delivers or closes it.
class OpenFileSource : public ByteSource {
 public:
  explicit OpenFileSource(OpenFile& file) : file_(file) {}
  Result read(char* buffer, std::size_t size) override;

 private:
  OpenFile& file_;
};

// The bytes of a string, as a source.
class TextSource : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  Result read(char* buffer, std::size_t size) override;

 private:
  std::string_view text_;
};

// Appends everything `source` delivers to `out`; 0, or the errno value of the failed read.
int read_to_end(ByteSource& source, std::string& out);

// What read_lines_to_end() found.
struct LinesRead {
  int error = 0;  // the errno value of a failed read
  // The 1-based number of a line found longer than the limit; `out` then ends where that
  // line begins, and the rest of the input is not read.
  std::size_t too_long_line = 0;
};

// Appends what `source` delivers to `out`, as read_to_end(), but stops at the first line
// (up to an LF) longer than `max_line` bytes plus the CR that may end it, so that a stream
// holds no more memory for such a line than a file read by name does.
LinesRead read_lines_to_end(ByteSource& source, std::string& out, std::size_t max_line);

}  // namespace applicants::cli
