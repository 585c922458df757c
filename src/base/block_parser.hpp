#pragma once
// Parsing a block of whole lines of a data file straight into packed records, with the
// meaning the line reader (line_reader.hpp) and the record reader (record_format.hpp) give
// them, so that a load needs no line buffer and no record of strings in between.
//
// Each line is first read by a strict reader that takes only the plain form the writer
// produces (no blank before an integer, no CR, NUL or LF before the record's end) and copies
// its texts in one pass; any other line goes to the line and record readers themselves, so
// every line gets exactly their result.

#include <cstddef>
#include <optional>

#include "chunk.hpp"
#include "record_format.hpp"
#include "records.hpp"

namespace applicants {

// Bytes a block must have readable after its end, and room its chunk must have beyond the
// block's size: the strict reader looks at, and copies, 16 bytes at a time.
inline constexpr std::size_t kBlockPadding = 64;

struct BlockResult {
  std::size_t lines = 0;    // lines read, the faulty one included
  std::size_t records = 0;  // records packed into the chunk
  // 0, or the fault of line `lines`: err::kLineTooLong, or a record format error with
  // `format` set.
  int error = 0;
  std::optional<LineError> format;
};

// Reads [begin, end) as lines of `Record`s, packing each record at the end of `out`, and
// stops at the first faulty line. Every line ends with LF but perhaps the last, which ends
// at `end`. Line contents longer than `max_line` are err::kLineTooLong. The bytes may be
// changed (a CR becomes a blank in place).
// REQUIRES: kBlockPadding readable bytes after `end` holding no LF, and zero when the last
// line has no LF; out.room() >= (end - begin) + kBlockPadding (a record never packs larger
// than its line).
template <class Record>
BlockResult parse_block(char* begin, char* end, std::size_t max_line, Chunk& out);

extern template BlockResult parse_block<ApplicantRecord>(char*, char*, std::size_t, Chunk&);
extern template BlockResult parse_block<StudentRecord>(char*, char*, std::size_t, Chunk&);

}  // namespace applicants
