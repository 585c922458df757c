/*
 * Feeds short CSV texts to CsvReader and compares the fields, positions and errors it gives.
 * next() is repeated while it returns kRow; the status that ends the loop is kEnd or kError, and
 * after kError error() holds the place and the reason. read_all wraps that loop for inputs
 * expected to be good, while the position and error tests drive the reader themselves.
 * detect_delimiter is tested apart, on bare texts.
 */
#include "cli/csv_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp866.hpp"

namespace applicants::cli {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every row of `input`, texts as UTF-8 glyphs for readable failures; fails the test on a
// reader error.
Rows read_all(std::string_view input, char delimiter = ',', std::size_t max_field = 100) {
  CsvReader reader(input, delimiter, max_field);
  std::vector<CsvField> row;
  Rows rows;
  CsvReader::Status status;
  while ((status = reader.next(row)) == CsvReader::Status::kRow) {
    rows.emplace_back();
    for (const auto& f : row) rows.back().push_back(cp866::glyphs_to_utf8(f.text));
  }
  // EXPECT, since a gtest ASSERT returns void and cannot stand in a function that returns Rows.
  // The reason is read only if the check fails.
  EXPECT_EQ(status, CsvReader::Status::kEnd) << reader.error().reason;
  return rows;
}

TEST(CsvReader, ReadsWhatSpreadsheetsWrite) {
  struct Case {
    std::string input;
    char delimiter;
    Rows rows;
  };
  // A BOM alone gives no row, but a lone line end gives a row of one empty field. CR LF inside
  // quotes becomes a single LF, shown as ◙. The BOM before "a;b" is a literal of its own because
  // \xBF would take the "a" as a further hex digit.
  const std::vector<Case> cases = {
      {"", ',', {}},
      {"\xEF\xBB\xBF", ',', {}},
      {"a,b\r\n1,2\r\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"a,b\n1,2", ',', {{"a", "b"}, {"1", "2"}}},
      {"\xEF\xBB\xBF"
       "a;b\n",
       ';',
       {{"a", "b"}}},
      {"a;b,c\n", ';', {{"a", "b,c"}}},
      {",\n", ',', {{"", ""}}},
      {"a,", ',', {{"a", ""}}},
      {"\n", ',', {{""}}},
      {"\"\",\"x\"\"y\"\r\n", ',', {{"", "x\"y"}}},
      {"\"a,b\",\"line\r\nbreak\",\"lf\nonly\"\n", ',', {{"a,b", "line◙break", "lf◙only"}}},
      {"Иванов, Пётр,\t,\x1b\n", ',', {{"Иванов", " Пётр", "○", "←"}}},
      {"\xC2\xA0,░\n", ',', {{"\u00A0", "░"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read_all(c.input, c.delimiter), c.rows);
  }
}

TEST(CsvReader, GivesWhereEachFieldStartsInCharacters) {
  const std::string input = "\xEF\xBB\xBFИв,\"a\nbc\",d\r\n\"x\"";
  CsvReader reader(input, ',', 100);
  std::vector<CsvField> row;
  ASSERT_EQ(reader.next(row), CsvReader::Status::kRow);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0].at, (CsvPosition{1, 1}));
  // The BOM takes no column and each Cyrillic letter takes one, not two: И is 1, в is 2, the comma
  // 3 and the quote 4.
  EXPECT_EQ(row[1].at, (CsvPosition{1, 4}));
  EXPECT_EQ(row[2].at, (CsvPosition{2, 5}));
  EXPECT_EQ(reader.row_end(), (CsvPosition{2, 6}));
  ASSERT_EQ(reader.next(row), CsvReader::Status::kRow);
  EXPECT_EQ(row[0].at, (CsvPosition{3, 1}));
  EXPECT_EQ(reader.row_end(), (CsvPosition{3, 4}));
  EXPECT_EQ(reader.next(row), CsvReader::Status::kEnd);
}

TEST(CsvReader, RefusesWhatNoRecordCanHoldWhereItStands) {
  struct Case {
    std::string input;
    std::size_t line, column;
    std::string reason;
  };
  // A quote never closed is told where it opens, not where the input ends. The NUL case gives its
  // length, as the constructor would otherwise stop at the NUL. The 23 quotes are an opening one
  // and eleven doubled ones: a text of 11 bytes, one over the limit.
  const std::vector<Case> cases = {
      {"a,\"bc\n\nd", 1, 3, "the double quote that opens this field is never closed"},
      {"ab\"c\n", 1, 3, "a double quote inside a field that does not start with one"},
      {"\"ab\"c,d\n", 1, 5, "expected ',' or the end of the line after the closing double quote"},
      {"a\rb\n", 1, 2, "a carriage return that is not followed by a line feed"},
      {"\"a\rb\"\n", 1, 3, "a carriage return in a text (a data file cannot hold one)"},
      {"ok\nИв\xD0", 2, 3, "invalid UTF-8 (byte 0xD0)"},
      {"\xC0\xAF", 1, 1, "invalid UTF-8 (byte 0xC0)"},      // overlong "/"
      {"\xED\xA0\x80", 1, 1, "invalid UTF-8 (byte 0xED)"},  // a surrogate
      {"a\x80", 1, 2, "invalid UTF-8 (byte 0x80)"},
      {"\xF4\x90\x80\x80", 1, 1, "invalid UTF-8 (byte 0xF4)"},                 // past U+10FFFF
      {"x,\xE2\x82\xAC", 1, 3, "U+20AC is not a character of code page 866"},  // €
      {"\xF0\x9F\x98\x80", 1, 1, "U+1F600 is not a character of code page 866"},
      {std::string("a\0b", 3), 1, 2, "a NUL character (a data file cannot hold one)"},
      {"1,12345678901", 1, 3, "a field longer than 10 bytes"},
      {std::string(23, '"'), 1, 1, "a field longer than 10 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    CsvReader reader(c.input, ',', 10);
    std::vector<CsvField> row;
    CsvReader::Status status;
    while ((status = reader.next(row)) == CsvReader::Status::kRow) {
    }
    ASSERT_EQ(status, CsvReader::Status::kError);
    EXPECT_EQ(reader.error().at, (CsvPosition{c.line, c.column}));
    EXPECT_EQ(reader.error().reason, c.reason);
    // An error is final: a further call reports it again and does not go on with the next row.
    EXPECT_EQ(reader.next(row), CsvReader::Status::kError);
  }
}

TEST(CsvReader, TellsTheDelimiterByTheFirstLine) {
  // With one of each on the line, the one that comes first wins.
  EXPECT_EQ(detect_delimiter("number,surname;x\n"), ',');
  EXPECT_EQ(detect_delimiter("\xEF\xBB\xBFnumber;surname,x\n"), ';');
  // The semicolon on the second line does not count; with no delimiter on the first, the answer is
  // ','.
  EXPECT_EQ(detect_delimiter("number\na;b\n"), ',');
  EXPECT_EQ(detect_delimiter(""), ',');
}

}  // namespace
}  // namespace applicants::cli
