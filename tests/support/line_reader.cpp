/*
 * Cuts the bytes of a source into lines through one fixed buffer. next searches the unscanned
 * bytes for an LF, and when there is none it moves the pending bytes to the front and reads more
 * behind them. finish numbers each line found and hands it to normalize_line.
 */
#include "support/line_reader.hpp"

#include <cstring>

namespace applicants {

LineReader::LineReader(ByteSource& source, std::size_t read_block, std::size_t max_line)
    : source_(source),
      max_line_(max_line),
      capacity_(read_block + max_line + 1),
      buffer_(new char[capacity_]) {}

LineReader::Status LineReader::fail(Status status) {
  fault_ = status;
  return status;
}

LineReader::Status LineReader::next(std::string_view& line) {
  if (fault_ != Status::kLine) return fault_;
  char* const buf = buffer_.get();
  for (;;) {
    if (scan_ < end_) {
      if (auto* lf = static_cast<char*>(std::memchr(buf + scan_, '\n', end_ - scan_))) {
        char* raw = buf + begin_;
        const auto raw_length = static_cast<std::size_t>(lf - raw);
        begin_ = scan_ = static_cast<std::size_t>(lf - buf) + 1;
        return finish(raw, raw_length, true, line);
      }
      // Remembering the searched part keeps a long line from being searched from its start after
      // each read.
      scan_ = end_;
    }
    if (at_end_) {
      // Data ending in LF leaves nothing here, so no empty last line is made up; leftover bytes
      // still count as a line.
      if (begin_ == end_) return Status::kEnd;
      char* raw = buf + begin_;
      const std::size_t raw_length = end_ - begin_;
      begin_ = scan_ = end_;
      return finish(raw, raw_length, false, line);
    }
    // No LF yet. One byte more than a line may hold can still be the CR of its CR LF;
    // anything beyond that cannot fit whatever follows.
    if (end_ - begin_ > max_line_ + 1) {
      line_number_ += 1;
      return fail(Status::kTooLong);
    }
    if (begin_ > 0) {
      std::memmove(buf, buf + begin_, end_ - begin_);
      end_ -= begin_;
      scan_ -= begin_;
      begin_ = 0;
    }
    // There is always room for a full block: with read_block 4 and max_line 10 the capacity is 15,
    // and at most 11 bytes are pending.
    const ByteSource::Result got = source_.read(buf + end_, capacity_ - end_);
    if (got.error != 0) {
      read_error_ = got.error;
      line_number_ += 1;
      return fail(Status::kReadFailed);
    }
    if (got.bytes == 0) {
      at_end_ = true;
    } else {
      end_ += got.bytes;
    }
  }
}

LineReader::Status LineReader::finish(char* raw, std::size_t raw_length, bool ended_by_lf,
                                      std::string_view& line) {
  line_number_ += 1;
  if (!normalize_line(raw, raw_length, ended_by_lf, max_line_, line)) {
    return fail(Status::kTooLong);
  }
  return Status::kLine;
}

}  // namespace applicants
