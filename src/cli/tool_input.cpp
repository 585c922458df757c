#include "cli/tool_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace applicants::cli {

ByteSource::Result OpenFileSource::read(char* buffer, std::size_t size) {
  for (;;) {
    // A FIFO opened without waiting reads as ended while no writer has come yet, and as
    // EAGAIN while its writer is slow; the wait is for the first writer (Linux reports no
    // hang-up before one came), then for its data or its end.
    if (const int e = file_.wait_to_read()) return {0, e};
    const FileResult<std::size_t> got = file_.read(buffer, size);
    const int error = got.error;
    if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
      return {got.ok() ? got.value : 0, error};
    }
  }
}

ByteSource::Result TextSource::read(char* buffer, std::size_t size) {
  const std::size_t n = std::min(size, text_.size());
  std::memcpy(buffer, text_.data(), n);
  text_.remove_prefix(n);
  return {n, 0};
}

int read_to_end(ByteSource& source, std::string& out) {
  for (;;) {
    const std::size_t had = out.size();
    out.resize(had + kReadBlock);
    const ByteSource::Result got = source.read(out.data() + had, kReadBlock);
    out.resize(had + got.bytes);
    if (got.error != 0) return got.error;
    if (got.bytes == 0) return 0;
  }
}

LinesRead read_lines_to_end(ByteSource& source, std::string& out, std::size_t max_line) {
  // A CR before the LF is no part of the line: only a line past the limit by more than that
  // is surely too long; the load judges the rest.
  const std::size_t longest = max_line + 1;
  LinesRead result;
  std::size_t line_start = out.size();
  std::size_t lines_before = 0;
  for (;;) {
    const std::size_t had = out.size();
    out.resize(had + kReadBlock);
    const ByteSource::Result got = source.read(out.data() + had, kReadBlock);
    out.resize(had + got.bytes);
    // The line being read ends at the first LF from here, or goes on past what came.
    std::size_t line_end = out.size();
    const std::string_view bytes(out);
    for (std::size_t lf_at = bytes.find('\n', had); lf_at != std::string_view::npos;
         lf_at = bytes.find('\n', lf_at + 1)) {
      if (lf_at - line_start > longest) {
        line_end = lf_at;
        break;
      }
      ++lines_before;
      line_start = lf_at + 1;
    }
    if (line_end - line_start > longest) {
      out.resize(line_start);
      result.too_long_line = lines_before + 1;
      return result;
    }
    if (got.error != 0) {
      result.error = got.error;
      return result;
    }
    if (got.bytes == 0) return result;
  }
}

}  // namespace applicants::cli
