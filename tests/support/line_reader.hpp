#pragma once
// The reference reader of a data file's lines: it cuts the bytes into lines one at a time,
// the plain way the line rules of the record format (record_format.hpp) describe. The bulk
// load (base/bulk_load.hpp) must give the outcome of reading a file with it, which the tests
// and fuzzers check.

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/bulk_load.hpp"
#include "base/record_format.hpp"

namespace applicants {

class LineReader {
 public:
  static constexpr std::size_t kMaxLine = kMaxFileLine;
  // Bytes asked of the source at a time.
  static constexpr std::size_t kReadBlock = std::size_t{256} * 1024;

  enum class Status {
    kLine,        // `line` holds the next line
    kEnd,         // no more lines
    kTooLong,     // the line numbered line_number() does not fit the line buffer
    kReadFailed,  // the source failed (read_error()) while line line_number() was read
  };

  // Reads from `source`, which must outlive the reader. `read_block` and `max_line` exist for
  // tests that need block edges and long lines to be small. REQUIRES: both > 0.
  explicit LineReader(ByteSource& source, std::size_t read_block = kReadBlock,
                      std::size_t max_line = kMaxLine);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, valid until the next call. After kTooLong or kReadFailed every further
  // call returns the same status: a reader does not go on past a fault. Only bytes the
  // source delivered are ever looked at.
  Status next(std::string_view& line);

  // The 1-based number of the line last returned, or of the line a failure happened in.
  std::size_t line_number() const { return line_number_; }
  // The errno value of the failed read after kReadFailed.
  int read_error() const { return read_error_; }

 private:
  Status finish(char* raw, std::size_t raw_length, bool ended_by_lf, std::string_view& line);
  Status fail(Status status);

  ByteSource& source_;
  std::size_t max_line_;
  std::size_t capacity_;  // read block + max_line_ + 1: a whole pending line plus one block
  std::unique_ptr<char[]> buffer_;
  // Unconsumed bytes are [begin_, end_); [begin_, scan_) is known to hold no LF.
  std::size_t begin_ = 0;
  std::size_t scan_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  Status fault_ = Status::kLine;  // kLine while no fault happened
  std::size_t line_number_ = 0;
  int read_error_ = 0;
};

}  // namespace applicants
