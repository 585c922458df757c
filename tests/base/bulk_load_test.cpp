#include "base/bulk_load.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/error_numbers.hpp"
#include "base/record_format.hpp"
#include "fuzz/fuzz_support.hpp"
#include "support/harness.hpp"
#include "support/line_reader.hpp"

namespace applicants {
namespace {

using test::cp;

using fuzz::ChunkSource;

// What a load leaves behind, in a form two ways of loading can be compared by. The records read
// before a fault belong to it, so a load that stops must still have kept the same ones in the same
// order.
template <class Record>
struct Outcome {
  std::vector<Record> records;
  int error = 0;
  int os_error = 0;
  // Zero after a load without a fault; otherwise the number of the line at fault.
  std::size_t line = 0;
  // Set only when a line was read but is no record; a line too long or a failed read leaves it
  // empty.
  std::optional<LineError> format;
  // Compares every field, so a right error number with the wrong line or offset still fails the
  // test.
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Outcome. It prints the number of records rather than their contents, which keeps the message of
// a failed comparison short.
template <class Record>
void PrintTo(const Outcome<Record>& o, std::ostream* os) {
  *os << o.records.size() << " records, error " << o.error << "/" << o.os_error << " at line "
      << o.line;
  if (o.format) *os << " offset " << o.format->offset;
}

// What the bulk load stands for: the file cut into lines by the line reader, each read by
// the record reader and appended as soon as it is read.
template <class Record>
Outcome<Record> line_by_line(std::string_view bytes, std::size_t max_line, std::size_t fail_at) {
  // Reads of three bytes make nearly every line span several reads, so the reference itself
  // depends on no lucky alignment.
  ChunkSource source(bytes, 3, fail_at);
  LineReader reader(source, 5, max_line);
  Outcome<Record> out;
  std::string_view line;
  for (;;) {
    const auto status = reader.next(line);
    if (status == LineReader::Status::kEnd) break;
    // Noted before the status is looked at, so that each of the faults below carries the number of
    // its own line.
    out.line = reader.line_number();
    if (status == LineReader::Status::kTooLong) {
      out.error = err::kLineTooLong;
      break;
    }
    if (status == LineReader::Status::kReadFailed) {
      out.error = err::kReadFailed;
      out.os_error = reader.read_error();
      break;
    }
    // A new record for each line, so nothing of the line before can show through.
    Record r;
    if (const auto bad = parse_record_line(line, r)) {
      out.error = bad->number;
      out.format = bad;
      break;
    }
    out.records.push_back(r);
  }
  if (out.error == 0) out.line = 0;
  return out;
}

// The notes on the lines before the first faulty one (`lines` of them), each raw line
// looked at on its own: a CR right before a record's name and "(", and text other than
// blanks after the record the line reads as.
template <class Record>
LineNotes notes_line_by_line(std::string bytes, std::size_t lines) {
  LineNotes notes;
  constexpr std::string_view kName = kRecordName<Record>;
  std::size_t from = 0;
  for (std::size_t number = 1; number <= lines && from < bytes.size(); ++number) {
    std::size_t lf = bytes.find('\n', from);
    const bool ended_by_lf = lf != std::string::npos;
    if (!ended_by_lf) lf = bytes.size();
    const std::string_view raw(bytes.data() + from, lf - from);
    for (std::size_t cr = raw.find('\r'); cr != std::string_view::npos;
         cr = raw.find('\r', cr + 1)) {
      if (raw.substr(cr + 1, kName.size() + 1) == std::string(kName) + "(")
        notes.cr_line_ends = true;
    }
    std::string_view text;
    normalize_line(bytes.data() + from, raw.size(), ended_by_lf, std::string::npos, text);
    Record scratch;
    const auto end = record_line_end(text, scratch);
    if (end && text.find_first_not_of(' ', *end) != std::string_view::npos) {
      if (notes.trailing_text.size() < LineNotes::kListed) notes.trailing_text.push_back(number);
      ++notes.trailing_text_lines;
    }
    from = lf + 1;
  }
  return notes;
}

void expect_notes(const LineNotes& got, const LineNotes& expected) {
  EXPECT_EQ(got.trailing_text, expected.trailing_text);
  EXPECT_EQ(got.trailing_text_lines, expected.trailing_text_lines);
  EXPECT_EQ(got.cr_line_ends, expected.cr_line_ends);
}

// Loads into a new base and reads the records back from it, also after a fault, since what was
// stored before the fault is part of the outcome.
template <class Record>
Outcome<Record> in_bulk(std::string_view bytes, const LoadOptions& options, std::size_t chunk,
                        std::size_t fail_at) {
  Base<Record> base;
  ChunkSource source(bytes, chunk, fail_at);
  const FileStatus status = load_records(base, source, options);
  return {test::records(base), status.error, status.os_error, status.line, status.format};
}

// Block sizes from one byte (a block per line) to the program's own, with and without
// threads, reads of every size.
struct Setup {
  // Zero loads without threads.
  unsigned workers;
  std::size_t block;
  std::size_t chunk;
};
// The first setup takes a short test file as a single block, so a failure there points away from
// the cutting and the threads. Blocks of 37 bytes are shorter than kPlain, so their bounds fall
// inside lines; reads of 7 or 64 bytes do not line up with the lines either.
constexpr Setup kSetups[] = {
    {0, 1 << 20, 1 << 20},
    {0, 1, 1},
    {2, 1, 7},
    {3, 37, 1 << 20},
    {1, 200, 64},
    {4, 4096, 100},
    // Without workers several blocks go to one chunk: here a few to each of several.
    {0, 60, 1 << 20},
};

template <class Record>
void expect_same(const std::string& bytes, std::size_t max_line = LineReader::kMaxLine,
                 std::size_t fail_at = std::string::npos) {
  const auto expected = line_by_line<Record>(bytes, max_line, fail_at);
  for (const Setup& s : kSetups) {
    SCOPED_TRACE(testing::Message()
                 << "workers " << s.workers << ", block " << s.block << ", reads of " << s.chunk);
    LoadOptions options;
    options.workers = s.workers;
    options.block_bytes = s.block;
    options.max_line = max_line;
    EXPECT_EQ(in_bulk<Record>(bytes, options, s.chunk, fail_at), expected);
    // Counting reads alike and keeps nothing; asked for, it notes the lines as it reads.
    LineNotes notes;
    options.notes = &notes;
    ChunkSource source(bytes, s.chunk, fail_at);
    const Counted counted = count_records<Record>(source, options);
    const std::size_t sound_lines = expected.error == 0 ? std::string::npos : expected.line - 1;
    expect_notes(notes, notes_line_by_line<Record>(bytes, sound_lines));
    EXPECT_EQ(counted.records, expected.records.size());
    const FileStatus& c = counted.status;
    EXPECT_EQ(
        (Outcome<Record>{{}, c.error, c.os_error, c.line, c.format}),
        (Outcome<Record>{{}, expected.error, expected.os_error, expected.line, expected.format}));
  }
}

// The line the other tests vary or put around the line under test; it must stay a valid record, or
// they would stop at it instead.
const std::string kPlain =
    cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))");

// Lines that read as records, in the plain form the program writes and in the others.
const std::vector<std::string> kGoodLines = {
    kPlain,
    cp("абитурьент(-32768,фио(\"Ив\\\"ан\\\\ов\",\"a\\nb\",\"\\q\\\\\"),\"\",32767,оцен(-1,0,007)"
       ")"),
    cp("абитурьент( 3,фио(\"a\",\"b\",\"c\"),\"d\",  -0,оцен( 5, -6,127))"),
    cp("абитурьент(4,фио(\"a\rb\",\"\",\"\"),\"\r\",4,оцен(128,-129,-128)) after"),
    cp("абитурьент(5,фио(\"") + std::string(300, 'x') + cp("\",\"y\",\"z\"),\"s\",5,оцен(1,2,3))"),
    cp("абитурьент(6,фио(\"a\",\"b\",\"c\"),\"d\",6,оцен(1,2,3))") + std::string(1, '\0') + "junk",
    cp("абитурьент(7,фио(\"a\",\"b\",\"c\"),\"d\",7,оцен(1,2,3))\rjunk\r"),
    cp("абитурьент(8,фио(\"\\\",\"b\",\"c\"),\"d\",8,оцен(1,2,3)),\"\")"),
};

// Lines that do not, one for each way a line goes wrong.
const std::vector<std::string> kBadLines = {
    "",
    " " + kPlain,
    cp("студент(1,фио(\"a\",\"b\",\"c\"),2,3)"),
    cp("абитурьент (1,"),
    cp("абитурьент"),
    cp("абитурьент(1"),
    cp("абитурьент(+1,"),
    cp("абитурьент(32768,"),
    cp("абитурьент(1,фио(a"),
    cp("абитурьент(1,фио(\"open"),
    cp("абитурьент(1,фио(\"a") + std::string(1, '\0') + "\",\"b\"",
    cp("абитурьент(1,фио(\"a\",\"b\",\"c\"),\"d\",2,оцен(3,4,5)"),
    cp("абиту\rрьент(1,"),
    "\x1A",
    std::string(2000, 'x'),
};

// Every line gets the end, the last one too, so a caller that wants a last line without one
// appends it to the result.
std::string joined(const std::vector<std::string>& lines, std::string_view end) {
  std::string out;
  for (const auto& l : lines) out += l + std::string(end);
  return out;
}

TEST(BulkLoad, ReadsWhatTheLineAndRecordReadersRead) {
  for (const char* end : {"\r\n", "\n"}) {
    SCOPED_TRACE(testing::Message() << "line end " << (end[0] == '\r' ? "CR LF" : "LF"));
    const std::string good = joined(kGoodLines, end);
    expect_same<ApplicantRecord>(good);
    // The last line without its line end, or with a CR alone.
    expect_same<ApplicantRecord>(good + kPlain);
    expect_same<ApplicantRecord>(good + kPlain + "\r");
  }
  // A file of no bytes has no line at all, while the others hold a line end or a lone CR with no
  // record.
  for (const char* bytes : {"", "\n", "\r\n", "\r"}) expect_same<ApplicantRecord>(bytes);
}

// Which lines are noted, across blocks and threads: more than are listed, after records of
// every spelling, and lines that end in CR alone.
TEST(BulkLoad, NotesTextAfterRecordsAndLinesEndedByCrAlone) {
  const std::string loose = cp("абитурьент( 9,фио(\"a\",\"b\",\"c\"),\"d\",9,оцен(1,2,3))");
  struct Case {
    const char* name;
    std::string line;  // repeated, each time with a CR LF
  };
  const Case cases[] = {
      {"text after a plain record", kPlain + " x"},
      {"text after another spelling", loose + ")"},
      {"blanks after either", kPlain + "  " + "\r\n" + loose + " "},
      {"a NUL, then text", kPlain + std::string(1, '\0') + "x"},
      {"a CR, then a record", kPlain + "\r" + kPlain},
      {"a CR, then no record", kPlain + "\r" + "x"},
      {"a CR, then a record of the other kind",
       kPlain + "\r" + cp("студент(1,фио(\"a\",\"b\",\"c\"),2,3)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (int i = 0; i < 14; ++i) bytes += (i % 3 == 1 ? kPlain : c.line) + "\r\n";
    expect_same<ApplicantRecord>(bytes);
    expect_same<ApplicantRecord>(bytes + c.line);
  }
}

TEST(BulkLoad, StopsAtTheFirstFaultyLineWithItsNumber) {
  const std::string before = joined(kGoodLines, "\r\n");
  for (std::size_t i = 0; i < kBadLines.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "bad line " << i);
    // Later faults never win over the first.
    const std::string after = "\r\n" + kBadLines[(i + 1) % kBadLines.size()] + "\r\n" + kPlain;
    // The limit of 1000 lets the good line with its 300 letters through but makes the bad line of
    // 2000 a line too long, so that fault is met as well.
    expect_same<ApplicantRecord>(before + kBadLines[i] + after, 1000);
    expect_same<ApplicantRecord>(kBadLines[i], 1000);
  }
}

TEST(BulkLoad, LinesTooLongAtTheLimitAndPastIt) {
  // The two bytes are room for CR LF. With no extra spaces a line and its CR LF take exactly the
  // limit; with two, the text alone does; with three, the text alone is past it.
  const std::size_t limit = kPlain.size() + 2;
  for (const std::size_t extra : {0, 1, 2, 3, 50}) {
    SCOPED_TRACE(extra);
    // Text after a record is passed over, so the added spaces leave the line a valid record and
    // its length alone decides.
    const std::string line = kPlain + std::string(extra, ' ');
    // A lone CR does not end a line, so with the last two ends the line runs on into the next
    // kPlain and goes well past the limit.
    for (const char* end : {"\r\n", "\n", "\r", ""}) {
      expect_same<ApplicantRecord>(kPlain + "\r\n" + line + end + kPlain, limit);
    }
  }
}

TEST(BulkLoad, AFailedReadIsTheFaultOfTheLineBeingRead) {
  const std::string file = joined(kGoodLines, "\r\n") + std::string(100, 'x') + "\r\n" + kPlain;
  // Steps of 37 bytes put the failure at varied places within the lines and, at 0, before the
  // first byte.
  for (std::size_t fail_at = 0; fail_at <= file.size(); fail_at += 37) {
    SCOPED_TRACE(fail_at);
    // The first line is already longer than 60 bytes, so an early failure and the length limit
    // compete for the same line; under the larger limit below, the failure meets the later lines
    // too.
    expect_same<ApplicantRecord>(file, 60, fail_at);
    expect_same<ApplicantRecord>(file, LineReader::kMaxLine, fail_at);
  }
}

TEST(BulkLoad, RefusesIntegersBeyondSixteenBitsInEveryField) {
  // Each integer field of each kind in turn holds the value; the others are plain.
  const auto applicant_line = [](int field, const std::string& v) {
    std::string f[5] = {"1", "2", "3", "4", "5"};
    f[field] = v;
    return cp("абитурьент(") + f[0] + cp(",фио(\"a\",\"b\",\"c\"),\"d\",") + f[1] + cp(",оцен(") +
           f[2] + "," + f[3] + "," + f[4] + "))";
  };
  const auto student_line = [](int field, const std::string& v) {
    std::string f[3] = {"1", "2", "3"};
    f[field] = v;
    return cp("студент(") + f[0] + cp(",фио(\"a\",\"b\",\"c\"),") + f[1] + "," + f[2] + ")";
  };
  // The base passed in only chooses the kind of record and is dropped afterwards; the error number
  // is all that is wanted.
  const auto load = [](const std::string& bytes, auto base) {
    ChunkSource source(bytes, 1 << 20);
    return load_records(base, source).error;
  };
  // Each of these would turn into another number if cut to sixteen bits: 65535 would become -1,
  // for example, and 32768 would become -32768.
  for (const char* v : {"32768", "-32769", "65535", "99999"}) {
    for (int field = 0; field < 5; ++field) {
      SCOPED_TRACE(testing::Message() << v << " in applicant field " << field);
      const std::string bytes = kPlain + "\r\n" + applicant_line(field, v) + "\r\n";
      // Checked against the number itself, since expect_same would also pass if both readers took
      // the value.
      EXPECT_EQ(load(bytes, ApplicantBase{}), err::kBadInteger);
      expect_same<ApplicantRecord>(bytes);
    }
    for (int field = 0; field < 3; ++field) {
      SCOPED_TRACE(testing::Message() << v << " in student field " << field);
      const std::string bytes = student_line(field, v) + "\r\n";
      EXPECT_EQ(load(bytes, StudentBase{}), err::kBadInteger);
      expect_same<StudentRecord>(bytes);
    }
  }
  // The two ends of the range must still load, which shows that the refusal does not begin one
  // value too early.
  for (const char* v : {"32767", "-32768"}) {
    for (int field = 0; field < 5; ++field) {
      SCOPED_TRACE(testing::Message() << v << " in applicant field " << field);
      EXPECT_EQ(load(applicant_line(field, v), ApplicantBase{}), 0);
    }
  }
}

// The bytes on either side of the digits in the code table, '/' and ':', are no digits,
// alone, before or after one, in every integer field; a mark is no exception: where a
// number should start they are no integer, after one no separator.
TEST(BulkLoad, TheBytesBesideTheDigitsAreNoDigits) {
  const std::pair<const char*, int> cases[] = {
      {":", err::kBadInteger},   {"/", err::kBadInteger},    {":5", err::kBadInteger},
      {"/0", err::kBadInteger},  {"-:", err::kBadInteger},   {"9:", err::kNoSeparator},
      {"1/", err::kNoSeparator}, {"12:", err::kNoSeparator},
  };
  for (const auto& [v, error] : cases) {
    for (int field = 0; field < 5; ++field) {
      SCOPED_TRACE(testing::Message() << "\"" << v << "\" in applicant field " << field);
      std::string f[5] = {"1", "2", "3", "4", "5"};
      f[field] = v;
      const std::string bytes = cp("абитурьент(") + f[0] + cp(",фио(\"a\",\"b\",\"c\"),\"d\",") +
                                f[1] + cp(",оцен(") + f[2] + "," + f[3] + "," + f[4] + "))\r\n";
      ApplicantBase base;
      ChunkSource source(bytes, 1 << 20);
      EXPECT_EQ(load_records(base, source).error, error);
      expect_same<ApplicantRecord>(bytes);
    }
  }
}

TEST(BulkLoad, IntegersAndTextsOfEverySpellingInEveryField) {
  // Each spelling in each integer field of both kinds in turn, the other fields plain.
  const std::vector<std::string> integers = {
      "0",      "7",     "10", "99", "12345",      "32767",     "32768", "00000",
      "000001", "00007", "-0", "-7", "-32768",     "-32769",    "-",     "--1",
      "+1",     "1a",    " 1", "1 ", "0000000007", "123456789", "",
  };
  for (const std::string& v : integers) {
    for (int field = 0; field < 5; ++field) {
      SCOPED_TRACE(testing::Message() << "\"" << v << "\" in applicant field " << field);
      std::string f[5] = {"1", "2", "3", "4", "5"};
      f[field] = v;
      expect_same<ApplicantRecord>(kPlain + "\r\n" + cp("абитурьент(") + f[0] +
                                   cp(",фио(\"a\",\"b\",\"c\"),\"d\",") + f[1] + cp(",оцен(") +
                                   f[2] + "," + f[3] + "," + f[4] + "))\r\n" + kPlain);
    }
    for (int field = 0; field < 3; ++field) {
      SCOPED_TRACE(testing::Message() << "\"" << v << "\" in student field " << field);
      std::string f[3] = {"1", "2", "3"};
      f[field] = v;
      expect_same<StudentRecord>(cp("студент(") + f[0] + cp(",фио(\"a\",\"b\",\"c\"),") + f[1] +
                                 "," + f[2] + ")\r\n");
    }
  }
  // Texts about the 16 bytes read at a time, escapes and other bytes on either side of them,
  // in each text field.
  std::vector<std::string> texts;
  for (const std::size_t n : {0, 15, 16, 31}) {
    for (const std::string_view at : {"", "\\\"", "\\\\", "\\n", "\\q", "\x01", "\t", "\x0c",
                                      "\x0e", "\x1f", "\x7f", "\xff", "\r", "\\"}) {
      // The piece goes before the text or after it. After 15 letters a two-byte escape such as \"
      // has its backslash at index 15 and its quote at index 16, and so lies across the 16-byte
      // bound.
      for (const std::size_t where : {std::size_t{0}, n}) {
        std::string t(n, 'x');
        t.insert(where, at);
        texts.push_back(t);
      }
    }
  }
  for (const std::string& t : texts) {
    for (int field = 0; field < 4; ++field) {
      SCOPED_TRACE(testing::Message() << "text of " << t.size() << " bytes in field " << field);
      std::string f[4] = {"a", "b", "c", "d"};
      f[field] = t;
      // The text under test is joined on as raw bytes, outside cp, so that a byte such as 0xFF
      // reaches the reader unchanged.
      expect_same<ApplicantRecord>(cp("абитурьент(1,фио(\"") + f[0] + "\",\"" + f[1] + "\",\"" +
                                   f[2] + cp("\"),\"") + f[3] + cp("\",2,оцен(3,4,5))\r\n") +
                                   kPlain);
    }
  }
}

TEST(BulkLoad, Students) {
  const std::vector<std::string> lines = {
      cp("студент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),101,14)"),
      cp("студент( -2,фио(\"\",\"\\n\",\"\r\"),0,-32768) rest"),
      cp("студент(3,фио(\"a\",\"b\",\"c\"),4,127)"),
      cp("студент(3,фио(\"a\",\"b\",\"c\"),4,128)"),
  };
  // The totals 127 and 128 lie on either side of what a signed byte holds, where the stored form
  // of a record changes.
  expect_same<StudentRecord>(joined(lines, "\r\n"));
  expect_same<StudentRecord>(joined(lines, "\r\n") + kPlain + "\r\n" + lines[0]);
}

}  // namespace
}  // namespace applicants
