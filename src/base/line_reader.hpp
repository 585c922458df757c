#pragma once
// Cutting the bytes of a data file into lines, the way the format reads them:
// - a CR right before an LF is dropped (CR LF ends a line); any other CR reads as a blank;
// - a line is everything up to the next LF, which is not part of it;
// - bytes after the last LF are one more line; an empty line is a line of length 0;
// - a NUL ends a line's content: the bytes after it, up to the LF, are ignored;
// - 0x1A is ordinary data (no end-of-file mark);
// - a line longer than the line buffer (43800 bytes, its LF included) is an error.

#include <cstddef>
#include <memory>
#include <string_view>

namespace applicants {

// The content of one raw line of a file (`raw`, without its LF) as the format reads it: a CR
// right before the LF that ended the line (`ended_by_lf`) dropped, the content cut at its
// first NUL, every other CR made a blank, in place. False, and `line` unset, when the line
// holds more than `max_line` bytes (the bytes after a NUL count).
bool normalize_line(char* raw, std::size_t raw_length, bool ended_by_lf, std::size_t max_line,
                    std::string_view& line);

// Where the bytes come from: a file (data_files.cpp) or memory (tests, fuzzing).
class ByteSource {
 public:
  struct Result {
    std::size_t bytes = 0;  // 0 with error 0: the end of the data
    int error = 0;          // an errno value when the read failed
  };
  virtual ~ByteSource() = default;
  // Reads at most `size` bytes into `buffer`. REQUIRES: size > 0.
  virtual Result read(char* buffer, std::size_t size) = 0;
};

class LineReader {
 public:
  // The line buffer of the format: a line's bytes (CR before LF dropped, the bytes after a NUL
  // counted) and its LF must fit, so a line holds at most 43799 bytes.
  static constexpr std::size_t kLineBuffer = 43800;
  static constexpr std::size_t kMaxLine = kLineBuffer - 1;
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
