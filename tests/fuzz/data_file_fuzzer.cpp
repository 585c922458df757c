// Any bytes as a data file: cut into lines and read as records of both kinds. No input may
// crash, hang or read past a line; every line that reads as a record is written and read
// back to the same record; and the bulk load of the bytes into a base yields what reading
// them line by line and record by record yields, for any block size and number of threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/bulk_load.hpp"
#include "base/error_numbers.hpp"
#include "base/record_format.hpp"
#include "fuzz_support.hpp"
#include "support/line_reader.hpp"

namespace {

using namespace applicants;

template <class Record>
void read_line(std::string_view line) {
  // A copy of exactly the line's size, so that the sanitizer sees any look past its end.
  std::unique_ptr<char[]> exact(new char[line.size()]);
  std::memcpy(exact.get(), line.data(), line.size());
  Record record;
  const auto error = parse_record_line(std::string_view(exact.get(), line.size()), record);
  if (error) {
    fuzz::check(error->offset <= line.size(), "error offset past the line");
    return;
  }
  const std::string again = format_record_line(record);
  Record reread;
  fuzz::check(!parse_record_line(again, reread), "a written record does not read back");
  fuzz::check(reread == record, "a written record reads back different");
}

void read_file(std::string_view bytes, std::size_t block, std::size_t chunk, std::size_t max_line) {
  fuzz::ChunkSource source(bytes, chunk);
  LineReader reader(source, block, max_line);
  std::string_view line;
  std::size_t lines = 0;
  LineReader::Status status;
  while ((status = reader.next(line)) == LineReader::Status::kLine) {
    ++lines;
    fuzz::check(lines <= bytes.size(), "more lines than bytes");
    fuzz::check(reader.line_number() == lines, "line numbers out of step");
    fuzz::check(line.size() <= max_line, "a line longer than the buffer");
    fuzz::check(line.find('\n') == std::string_view::npos, "an LF inside a line");
    fuzz::check(line.find('\0') == std::string_view::npos, "a NUL inside a line");
    fuzz::check(line.find('\r') == std::string_view::npos, "a CR inside a line");
    read_line<ApplicantRecord>(line);
    read_line<StudentRecord>(line);
  }
  fuzz::check(status != LineReader::Status::kReadFailed, "a read failed on memory");
  fuzz::check(reader.next(line) == status, "the reader went on after its end");
}

template <class Record>
std::vector<Record> records_of(const Base<Record>& base) {
  std::vector<Record> out;
  base_for_each(base, [&](const Record& r) { out.push_back(r); });
  return out;
}

// The records and the first fault of reading `bytes` line by line, record by record.
template <class Record>
FileStatus line_by_line(std::string_view bytes, std::size_t max_line, std::vector<Record>& out) {
  fuzz::ChunkSource source(bytes, 1u << 20);
  LineReader reader(source, LineReader::kReadBlock, max_line);
  FileStatus status;
  std::string_view line;
  for (LineReader::Status s; (s = reader.next(line)) != LineReader::Status::kEnd;) {
    status.line = reader.line_number();
    if (s == LineReader::Status::kTooLong) {
      status.error = err::kLineTooLong;
      return status;
    }
    Record r;
    if (const auto bad = parse_record_line(line, r)) {
      status.error = bad->number;
      status.format = bad;
      return status;
    }
    out.push_back(r);
  }
  status.line = 0;
  return status;
}

template <class Record>
void bulk_load(std::string_view bytes, std::uint8_t knobs) {
  LoadOptions options;
  // Threads in a quarter of the runs: starting them costs more than most inputs take.
  options.workers = (knobs & 3) == 3 ? 2 : 0;
  options.block_bytes = 1 + ((knobs >> 2) & 7) * 9;
  options.max_line = (knobs & 0x20) ? 40 : LineReader::kMaxLine;
  std::vector<Record> expected;
  const FileStatus want = line_by_line(bytes, options.max_line, expected);
  Base<Record> base;
  fuzz::ChunkSource source(bytes, 1 + (knobs >> 6) * 5);
  const FileStatus got = load_records(base, source, options);
  fuzz::check(got.error == want.error && got.line == want.line && got.format == want.format,
              "the bulk load reports another fault than the line reader");
  fuzz::check(records_of(base) == expected, "the bulk load reads other records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    read_file({}, LineReader::kReadBlock, 1, LineReader::kMaxLine);
    return 0;
  }
  // The first byte picks small block, chunk and line sizes, so that block edges and the
  // line limit are met by short inputs too.
  const std::uint8_t knobs = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  read_file(bytes, LineReader::kReadBlock, 1u << 20, LineReader::kMaxLine);
  read_file(bytes, 1 + (knobs & 7), 1 + ((knobs >> 3) & 3), 1 + (knobs >> 5) * 24);
  bulk_load<ApplicantRecord>(bytes, knobs);
  bulk_load<StudentRecord>(bytes, knobs);
  return 0;
}
