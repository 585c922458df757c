// Records of any field values, written as a file and read back: each comes back equal, but
// for a CR in a text, which comes back as a blank. Texts hold no NUL, as records never do.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/record_format.hpp"
#include "fuzz_support.hpp"
#include "support/line_reader.hpp"

namespace {

using namespace applicants;

// Takes at most 200 bytes from the input, fewer once the NULs are dropped. The empty string,
// quotes, CRs and LFs all stay possible, so the record format has to carry them.
std::string text(FuzzedDataProvider& in) {
  std::string s = in.ConsumeRandomLengthString(200);
  std::erase(s, '\0');
  return s;
}

// Puts one blank in place of each CR and keeps the length: "a\r\nb" becomes "a \nb". The LF stays,
// because a record must come back with its LFs unchanged.
std::string blank_crs(std::string s) {
  std::replace(s.begin(), s.end(), '\r', ' ');
  return s;
}

FullName full_name(FuzzedDataProvider& in) {
  FullName n;
  n.surname = text(in);
  n.first_name = text(in);
  n.patronymic = text(in);
  return n;
}

FullName blank_crs(FullName n) {
  return {blank_crs(n.surname), blank_crs(n.first_name), blank_crs(n.patronymic)};
}

ApplicantRecord applicant(FuzzedDataProvider& in) {
  ApplicantRecord r;
  r.number = in.ConsumeIntegral<std::int16_t>();
  r.full_name = full_name(in);
  r.sex = text(in);
  r.sheet_number = in.ConsumeIntegral<std::int16_t>();
  r.marks.mark1 = in.ConsumeIntegral<std::int16_t>();
  r.marks.mark2 = in.ConsumeIntegral<std::int16_t>();
  r.marks.mark3 = in.ConsumeIntegral<std::int16_t>();
  return r;
}

StudentRecord student(FuzzedDataProvider& in) {
  StudentRecord r;
  r.number = in.ConsumeIntegral<std::int16_t>();
  r.full_name = full_name(in);
  r.sheet_number = in.ConsumeIntegral<std::int16_t>();
  r.total = in.ConsumeIntegral<std::int16_t>();
  return r;
}

// Only the texts change; number, sheet number and marks must come back exactly. round_trip() picks
// this overload or the student one by its record type.
ApplicantRecord expected(ApplicantRecord r) {
  r.full_name = blank_crs(r.full_name);
  r.sex = blank_crs(r.sex);
  return r;
}

StudentRecord expected(StudentRecord r) {
  r.full_name = blank_crs(r.full_name);
  return r;
}

// Writes `records` as a file, cuts it into lines in reads of `chunk` bytes and reads each
// line back.
template <class Record>
void round_trip(const std::vector<Record>& records, std::size_t chunk) {
  std::string file;
  for (const auto& r : records) {
    const std::size_t start = file.size();
    append_record_line(file, r);
    // Views just the record appended in this turn. It is used before the line end is added, since
    // growing the string may move its bytes.
    const std::string_view line(file.data() + start, file.size() - start);
    // The length 3 is given because the set itself holds a NUL, where a plain literal would end.
    fuzz::check(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos,
                "a written line holds a CR, an LF or a NUL");
    file += "\r\n";
  }
  // The source only views the file's bytes, so the file must not change from here on. With a chunk
  // of 1, the CR and LF of a line end arrive in separate reads.
  fuzz::ChunkSource source(file, chunk);
  LineReader reader(source);
  std::string_view line;
  for (const auto& r : records) {
    fuzz::check(reader.next(line) == LineReader::Status::kLine, "a written line is missing");
    Record got;
    fuzz::check(!parse_record_line(line, got), "a written line does not read");
    fuzz::check(got == expected(r), "a record reads back different");
  }
  // The last CR LF must not produce an extra empty line. With no records the file is empty and
  // this is the first call.
  fuzz::check(reader.next(line) == LineReader::Status::kEnd, "more lines than records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t chunk = in.ConsumeIntegralInRange<std::size_t>(1, 64);
  std::vector<ApplicantRecord> applicants;
  std::vector<StudentRecord> students;
  // At most 16 records of each kind. A record begun on the last input bytes is still completed, as
  // the provider goes on returning values once it is empty.
  while (in.remaining_bytes() > 0 && applicants.size() < 16) {
    applicants.push_back(applicant(in));
    students.push_back(student(in));
  }
  round_trip(applicants, chunk);
  round_trip(students, chunk);
  return 0;
}
