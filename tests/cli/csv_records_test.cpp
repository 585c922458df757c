#include "cli/csv_records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/tool_input.hpp"
#include "support/harness.hpp"
#include "support/line_reader.hpp"

namespace applicants::cli {
namespace {

using test::applicant;
using test::operator""_f;
using test::cp;

TEST(CsvRecords, WritesAHeaderAndOneRowPerRecordQuotingOnlyWhereNeeded) {
  std::string out;
  append_csv_header(out, DataKind::kApplicants, ',');
  append_csv_row(out,
                 applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                           "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101,
                           "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5),
                 ',', TextForm::kUtf8);
  append_csv_row(
      out,
      applicant("number"_f = -32768, "surname"_f = "Ив\"ан", "first_name"_f = "a,b",
                "patronymic"_f = "c\nd", "sex"_f = " ж", "sheet_number"_f = 32767, "mark1"_f = -1),
      ',', TextForm::kUtf8);
  append_csv_row(out, applicant("number"_f = 2, "surname"_f = "a;b", "patronymic"_f = "\x1b"), ',',
                 TextForm::kUtf8);
  EXPECT_EQ(out,
            "number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\r\n"
            "1,Иванов,Иван,Иванович,м,101,5,4,5\r\n"
            "-32768,\"Ив\"\"ан\",\"a,b\",\"c\nd\",\" ж\",32767,-1,0,0\r\n"
            "2,a;b,,\x1b,,0,0,0,0\r\n");

  out.clear();
  append_csv_header(out, DataKind::kStudents, ';');
  append_csv_row(out, StudentRecord{7, {cp("Пётр"), "a;b", "a,b"}, -5, 14}, ';', TextForm::kUtf8);
  // For a terminal every control code shows as its glyph; the row's own CR LF stays.
  append_csv_row(out, StudentRecord{1, {"\x1b[2J", "x\ny", "\x7f"}, 0, 0}, ';', TextForm::kGlyphs);
  EXPECT_EQ(out,
            "number;surname;first_name;patronymic;sheet_number;total\r\n"
            "7;Пётр;\"a;b\";a,b;-5;14\r\n"
            "1;←[2J;x◙y;⌂;0;0\r\n");
}

TEST(CsvRecords, ASpreadsheetSafeRowPutsAnApostropheBeforeWhatCouldStartAFormula) {
  std::string out;
  const CsvStyle safe{',', TextForm::kUtf8, true};
  append_csv_row(out, StudentRecord{-1, {"=A1", "+1", "-1"}, -2, -3}, safe);
  append_csv_row(out, StudentRecord{2, {"@x", "\tx", "\rx"}, 0, 0}, safe);
  append_csv_row(out, StudentRecord{3, {"a=1", " =1", ""}, 0, 0}, safe);
  // Numbers are numbers: a negative one stays as it is.
  EXPECT_EQ(out,
            "-1,'=A1,'+1,'-1,-2,-3\r\n"
            "2,'@x,'\tx,\"'\rx\",0,0\r\n"
            "3,a=1,\" =1\",,0,0\r\n");
}

struct Bad {
  std::string csv;
  std::size_t line, column;
  std::string reason;
};

constexpr std::string_view kApplicants =
    "number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\r\n";
constexpr std::string_view kStudents = "number;surname;first_name;patronymic;sheet_number;total\n";

TEST(CsvRecords, RefusesABadRowWithItsLineColumnAndReason) {
  const std::string a(kApplicants), s(kStudents);
  const std::string applicant_header =
      " of the applicants header number,surname,first_name,patronymic,sex,sheet_number,mark1,"
      "mark2,mark3";
  const std::string student_header =
      " of the students header number,surname,first_name,patronymic,sheet_number,total";
  const std::string long_text(LineReader::kMaxLine / 3, 'x');
  const std::vector<Bad> cases = {
      {"", 1, 1, "an empty file: expected a header row"},
      {"\xEF\xBB\xBF", 1, 1, "an empty file: expected a header row"},
      {"id,name\n", 1, 1, "no column 'number'" + applicant_header},
      {"\x7f\x01\x02\x03\x04\x05\n", 1, 1, "no column 'number'" + applicant_header},
      {"number,surname,first_name,patronymic,sheet_number,sum\n", 1, 1,
       "no column 'total'" + student_header},
      {"number,surname,first_name,patronymic,sheet_number,total,sum\n", 1, 57,
       "unknown column 'sum', not one" + student_header + " (--ignore-unknown-columns skips it)"},
      {"number,surname,first_name,patronymic,sheet_number,total,Surname \n", 1, 57,
       "column 'surname' named twice"},
      {"number,surname,first_name,patronymic,sex,sheet_numbr,mark1,mark2,mark3\n", 1, 1,
       "no column 'sheet_number'" + applicant_header},
      {a + "1,a,b,c,m,2,3,4\r\n", 2, 16, "too few fields: the row has 8, the header 9"},
      {a + "\r\n1,a,b,c,m,2,3,4,5\r\n", 2, 1, "too few fields: the row has 1, the header 9"},
      {a + "1,a,b,c,m,2,3,4,5\r\n\r\n\r\n1,a,b,c,m,2,3,4,5\r\n", 3, 1,
       "too few fields: the row has 1, the header 9"},
      {a + "1,a,b,c,m,2,3,4,5,6\r\n", 2, 19, "too many fields: the row has 10, the header 9"},
      {a + "1,a,b,c,m,2,3,4,5\r\nx,a,b,c,m,2,3,4,5\r\n", 3, 1,
       "expected an integer in -32768..32767 for number, not 'x'"},
      {a + "1,a,b,c,m,,3,4,5\r\n", 2, 11,
       "expected an integer in -32768..32767 for sheet_number, not ''"},
      {a + "1,a,b,c,m,2,+3,4,5\r\n", 2, 13,
       "expected an integer in -32768..32767 for mark1, not '+3'"},
      {a + "1,a,b,c,m,2,3, 4,5\r\n", 2, 15,
       "expected an integer in -32768..32767 for mark2, not ' 4'"},
      {a + "1,a,b,c,m,2,3,4,-32769\r\n", 2, 17, "mark3 -32769 is outside -32768..32767"},
      {s + "32768;a;b;c;1;2\n", 2, 1, "number 32768 is outside -32768..32767"},
      {s + "1;a;b;c;1;99999999999999999999\n", 2, 11,
       "total 99999999999999999999 is outside -32768..32767"},
      {s + "1;a;b;c;1;2\x1b[31mxxxxxxxxxxxxxxxxxxxxxxxxxx\n", 2, 11,
       "expected an integer in -32768..32767 for total, not '2←[31mxxxxxxxxxxxxxxxxxx...'"},
      {s + "1;\"a;b;c;1;2\n", 2, 3, "the double quote that opens this field is never closed"},
      {s + "1;Ив\xFF;b;c;1;2\n", 2, 5, "invalid UTF-8 (byte 0xFF)"},
      {s + "1;Ivan€;b;c;1;2\n", 2, 7, "U+20AC is not a character of code page 866"},
      {a + "1," + long_text + "," + long_text + "," + long_text + ",m,2,3,4,5\r\n", 2, 1,
       "the record would be a data file line of 43842 bytes, longer than 43799"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv.substr(0, 200));
    Bases bases;
    DataKind kind;
    const auto error = import_csv(c.csv, bases, kind);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->at, (CsvPosition{c.line, c.column}));
    EXPECT_EQ(error->reason, c.reason);
  }
}

TEST(CsvRecords, ReadsBackWhatItWrote) {
  const std::vector<ApplicantRecord> applicants = {
      applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101, "mark1"_f = 5,
                "mark2"_f = 4, "mark3"_f = 5),
      applicant("number"_f = -32768, "surname"_f = "Ив\"ан\\ов", "first_name"_f = "a,b;c",
                "patronymic"_f = "строка\nдругая", "sex"_f = " ж ", "sheet_number"_f = 32767,
                "mark1"_f = -1),
      applicant("number"_f = 0),
      applicant("number"_f = 3, "surname"_f = "\x01\x1a\x7f\t", "first_name"_f = "░▒▓│┤",
                "patronymic"_f = "Ёё№¤\u00A0", "sex"_f = "\"", "sheet_number"_f = 1, "mark1"_f = 2,
                "mark2"_f = 3, "mark3"_f = 4),
  };
  std::string csv;
  append_csv_header(csv, DataKind::kApplicants, ';');
  for (const auto& r : applicants) append_csv_row(csv, r, ';', TextForm::kUtf8);
  Bases bases;
  DataKind kind = DataKind::kStudents;
  const auto error = import_csv(csv, bases, kind);
  ASSERT_FALSE(error) << error->reason;
  EXPECT_EQ(kind, DataKind::kApplicants);
  EXPECT_EQ(test::records(bases.applicants), applicants);
  EXPECT_TRUE(bases.students.empty());

  // As a spreadsheet may give it back: a BOM, LF line ends, every field quoted.
  const std::string edited =
      "\xEF\xBB\xBF\"number\",\"surname\",\"first_name\",\"patronymic\",\"sheet_number\","
      "\"total\"\n\"7\",\"Пётр\",\"two\r\nlines\",\"\",\"-0\",\"007\"\n";
  Bases students;
  ASSERT_FALSE(import_csv(edited, students, kind));
  EXPECT_EQ(kind, DataKind::kStudents);
  EXPECT_EQ(test::records(students.students),
            (std::vector<StudentRecord>{{7, {cp("Пётр"), "two\nlines", ""}, 0, 7}}));
}

TEST(CsvRecords, TakesTheColumnsByTheirHeaderNames) {
  const StudentRecord student{7, {cp("Пётр"), "b", "c"}, 101, 14};
  struct Case {
    std::string csv;
    bool ignore_unknown;
  };
  const std::vector<Case> cases = {
      {"number,surname,first_name,patronymic,sheet_number,total\n7,Пётр,b,c,101,14\n", false},
      // Reordered, in capitals, with blanks around the names; blank lines at the end.
      {"TOTAL; Sheet_Number ;patronymic;First_Name;surname;Number\r\n14;101;c;b;Пётр;7\r\n"
       "\r\n\r\n",
       false},
      {"total,number,surname,first_name,patronymic,sheet_number\n14,7,Пётр,b,c,101\n,,,,,\n",
       false},
      // Unknown columns skipped only when asked.
      {"note,number,surname,first_name,patronymic,sheet_number,total,\nx,7,Пётр,b,c,101,14,y\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    TextSource source(c.csv);
    Bases bases;
    CsvImportSummary summary;
    CsvImportOptions options;
    options.ignore_unknown_columns = c.ignore_unknown;
    const auto error = import_csv(source, bases, summary, options);
    ASSERT_FALSE(error) << error->at.line << ":" << error->at.column << ": " << error->reason;
    EXPECT_EQ(summary.kind, DataKind::kStudents);
    EXPECT_EQ(summary.records, 1U);
    EXPECT_EQ(test::records(bases.students), std::vector<StudentRecord>{student});
  }
}

TEST(CsvRecords, CountsTheTextsWhoseLettersBecameQuestionMarks) {
  // What a spreadsheet saving in a code page without Cyrillic letters makes of them.
  const std::string csv =
      "number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\n"
      "1,??????,????,????????,?,101,5,4,5\n"
      "2,Smith,John,Why?,m,102,5,4,5\n"
      "3,\"Иванов\",\"A ?\",\"\",ж,103,5,4,5\n"
      "4,Ok,Ok,Ok,m,104,5,4,5\n";
  TextSource source(csv);
  Bases bases;
  CsvImportSummary summary;
  ASSERT_FALSE(import_csv(source, bases, summary));
  EXPECT_EQ(summary.records, 4U);
  EXPECT_EQ(summary.questioned_texts, 5U);
  EXPECT_EQ(summary.questioned_lines, (std::vector<std::size_t>{2, 4}));
}

// Input read in blocks, over several times what the reader keeps ahead of itself: every
// record once, in order, and a fault after it all still found at its line.
TEST(CsvRecords, AnInputOfManyBlocksImportsEveryRowInOrder) {
  std::string csv = "number,surname,first_name,patronymic,sheet_number,total\r\n";
  const std::size_t rows = 400'000;  // about 20 MB
  for (std::size_t i = 0; i < rows; ++i) {
    csv += std::to_string(i % 30000) + ",Иванов,\"Ив, ан\",Иванович," + std::to_string(i % 7) +
           ",12\r\n";
  }
  TextSource source(csv);
  Bases bases;
  CsvImportSummary summary;
  ASSERT_FALSE(import_csv(source, bases, summary));
  ASSERT_EQ(summary.records, rows);
  std::size_t i = 0;
  bool in_order = true;
  base_for_each_view(bases.students, [&](const StudentView& s) {
    in_order = in_order && s.number == static_cast<std::int16_t>(i % 30000) &&
               s.sheet_number == static_cast<std::int16_t>(i % 7) &&
               s.full_name.first_name == cp("Ив, ан");
    ++i;
  });
  EXPECT_TRUE(in_order);
  EXPECT_EQ(i, rows);

  const std::string faulty = csv + "1,a,b,c,x,2\r\n";
  TextSource bad(faulty);
  Bases more;
  const auto error = import_csv(bad, more, summary);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->at.line, rows + 2);
  EXPECT_EQ(error->at.column, 9u);
}

// Rows of students enough for several blocks of the input and the reader's look ahead,
// each on line number + 2: its number in the first column, a quoted text in the third.
std::string many_students(std::size_t rows) {
  std::string csv = "number,surname,first_name,patronymic,sheet_number,total\r\n";
  for (std::size_t i = 0; i < rows; ++i) {
    csv += std::to_string(i % 30000) + ",Иванов,\"Ив, ан\",Иванович," + std::to_string(i % 7) +
           ",12\r\n";
  }
  return csv;
}

// Where the line of row `row` (0 the first after the header) starts.
std::size_t row_start(const std::string& csv, std::size_t row) {
  std::size_t at = csv.find('\n') + 1;
  for (std::size_t i = 0; i < row; ++i) at = csv.find('\n', at) + 1;
  return at;
}

// Wherever in a long input faults stand, the first in the order of the file is the one
// told, with its line and column as they count in the whole file, and the base holds the
// records before it; texts across line ends move the lines of all after them.
TEST(CsvRecords, TheFirstFaultInTheFileIsToldWhereverItStands) {
  const std::size_t rows = 250'000;  // about 12 MB
  const std::string clean = many_students(rows);
  struct Insert {
    std::size_t row;
    std::string text;  // put at the start of the row's line
  };
  struct Case {
    std::vector<Insert> inserts;
    std::size_t line, column;
    std::string reason;
    std::size_t records;
  };
  const std::string too_long(kMaxFileLine + 1, 'x');
  const std::vector<Case> cases = {
      {{{240'000, "\xFF"}}, 240'002, 1, "invalid UTF-8 (byte 0xFF)", 240'000},
      {{{30'000, "1,a\"b"}, {240'000, "\xFF"}},
       30'002,
       4,
       "a double quote inside a field that does not start with one",
       30'000},
      // Line breaks in quotes, a thousand of them, in a row of its own and then a fault.
      {{{100'000, std::string("1,a,\"") + std::string(1000, '\n') + "\",c,1,2\r\n"},
        {200'000, "1,a\r"}},
       200'002 + 1001,
       4,
       "a carriage return that is not followed by a line feed",
       200'001},
      // A blank line before more rows is a row short of fields, however far they are.
      {{{180'000, "\r\n"}}, 180'002, 1, "too few fields: the row has 1, the header 6", 180'000},
      {{{220'000, "1," + too_long + ","}}, 220'002, 3, "a field longer than 43799 bytes", 220'000},
      {{{210'000, std::string("\"") + std::string(50'000, 'q')}},
       210'002,
       1,
       "a field longer than 43799 bytes",
       210'000},
      {{{249'999, "9,a,b,c,d,e,f\r\n"}},
       250'001,
       13,
       "too many fields: the row has 7, the header 6",
       249'999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string csv = clean;
    for (auto i = c.inserts.rbegin(); i != c.inserts.rend(); ++i) {
      csv.insert(row_start(csv, i->row), i->text);
    }
    TextSource source(csv);
    Bases bases;
    CsvImportSummary summary;
    const auto error = import_csv(source, bases, summary);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->at, (CsvPosition{c.line, c.column}));
    EXPECT_EQ(error->reason, c.reason);
    EXPECT_EQ(bases.students.size(), c.records);
  }
}

// A source that fails, as a disk may, once it has delivered `good` bytes.
class FailingSource : public ByteSource {
 public:
  FailingSource(std::string_view text, std::size_t good) : text_(text.substr(0, good)) {}
  Result read(char* buffer, std::size_t size) override {
    if (text_.empty()) return {0, EIO};
    const std::size_t n = std::min(size, text_.size());
    std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    return {n, 0};
  }

 private:
  std::string_view text_;
};

// A failed read is told at the end of the last row read before it, whichever block that
// row is in; the base holds the rows up to it, a row's worth and more short of where the
// reading stopped.
TEST(CsvRecords, AFailedReadIsToldAtTheEndOfTheLastRowRead) {
  const std::string csv = many_students(250'000);
  const std::size_t row_bound = CsvReader(std::string_view(), ',', kMaxFileLine).row_bound();
  for (const std::size_t good : {std::size_t{0}, std::size_t{100}, std::size_t{3} << 20,
                                 std::size_t{10} << 20, std::size_t{11} << 20, csv.size() - 1}) {
    SCOPED_TRACE(good);
    FailingSource source(csv, good);
    Bases bases;
    CsvImportSummary summary;
    const auto error = import_csv(source, bases, summary);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->os_error, EIO);
    EXPECT_EQ(error->reason, std::strerror(EIO));
    const std::size_t records = bases.students.size();
    EXPECT_EQ(summary.records, records);
    if (good < row_bound + kReadBlock) {
      // Not even the header row was read.
      EXPECT_EQ(records, 0u);
      EXPECT_EQ(error->at, (CsvPosition{1, 1}));
      continue;
    }
    // The reading stopped short of a row's worth past the last row read, before the row
    // after it.
    ASSERT_GT(records, 0u);
    const std::size_t last = row_start(csv, records - 1);
    const std::size_t next = row_start(csv, records);
    EXPECT_LE(last + row_bound, good);
    EXPECT_GT(next + row_bound + kReadBlock, good);
    // The line end of the last row read.
    CsvReader reader(std::string_view(csv).substr(last, next - last), ',', kMaxFileLine);
    std::vector<CsvField> row;
    ASSERT_EQ(reader.next(row), CsvReader::Status::kRow);
    EXPECT_EQ(error->at, (CsvPosition{records + 1, reader.row_end().column}));
  }
}

}  // namespace
}  // namespace applicants::cli
