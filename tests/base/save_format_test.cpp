/*
 * Checks that format_records writes a whole base as the same bytes that formatting its live
 * records one by one would give, whatever the number of workers and the size of the runs. fill
 * builds a base with uneven storage and gaps, line_by_line gives the expected text, and formatted
 * joins the pieces handed to its callback. Further tests pass their own text functions, save a
 * base with no live records, and make the callback fail.
 */
#include "base/save_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/bulk_load.hpp"
#include "base/record_format.hpp"
#include "fuzz/fuzz_support.hpp"
#include "support/harness.hpp"

namespace applicants {
namespace {

using test::applicant;
using test::operator""_f;

// What a save stands for: each live record's line and CR LF, in stored order.
template <class Record>
std::string line_by_line(const Base<Record>& base) {
  std::string out;
  base_for_each(base, [&](const Record& r) { out += format_record_line(r) + "\r\n"; });
  return out;
}

// Joins the pieces in the order they arrive, so the result also shows whether runs finished by
// different workers are handed over in stored order. The callback returns 0 to carry on; pieces,
// if given, receives the number of calls.
template <class Record>
std::string formatted(const Base<Record>& base, const FormatOptions& options,
                      std::size_t* pieces = nullptr) {
  std::string out;
  if (pieces) *pieces = 0;
  const int e = format_records(
      base,
      [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty());
        EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");  // pieces of whole lines
        out += piece;
        if (pieces) ++*pieces;
        return 0;
      },
      options);
  EXPECT_EQ(e, 0);
  return out;
}

// Chunks of many sizes: the loaded blocks', then the appends' growing ones, with records
// removed here and there and a text that needs every escape.
void fill(ApplicantBase& base) {
  std::string file;
  for (int i = 0; i < 700; ++i) {
    ApplicantRecord r = applicant("number"_f = static_cast<std::int16_t>(i), "surname"_f = "Иванов",
                                  "first_name"_f = "Иван", "patronymic"_f = "Иванович",
                                  "sex"_f = "м", "sheet_number"_f = static_cast<std::int16_t>(-i),
                                  "mark1"_f = i % 6, "mark2"_f = 4, "mark3"_f = 5);
    // True for eight of the 700 records, 0 to 679. The name holds a quote, a backslash, a line
    // feed and a carriage return, followed by up to 29 letters; record 97 gets seven.
    if (i % 97 == 0)
      r.full_name.first_name = "q\"\\\n\r" + std::string(static_cast<std::size_t>(i % 30), 'x');
    file += format_record_line(r) + "\r\n";
  }
  fuzz::ChunkSource source(file, 4096);
  LoadOptions options;
  // Small against a file of over 40,000 bytes, so that the load works through many blocks.
  options.block_bytes = 2048;
  ASSERT_TRUE(load_records(base, source, options).ok());
  for (int i = 0; i < 3000; ++i) {
    base_append(base, applicant("number"_f = static_cast<std::int16_t>(i), "surname"_f = "Петров",
                                "first_name"_f = std::string(static_cast<std::size_t>(i % 40), 'a'),
                                "sex"_f = "ж", "sheet_number"_f = 7, "mark1"_f = 1, "mark2"_f = 2,
                                "mark3"_f = 3));
  }
  // The appended numbers repeat the loaded ones from 0 to 699, so 0, 5, 6 and 699 occur twice and
  // 2999 once. Searching again after each removal takes out all nine and leaves 3691 records.
  for (const std::int16_t n : {0, 5, 6, 699, 2999}) {
    while (const auto found = find_applicant_by_number(base, n)) base_remove(base, found->place);
  }
}

TEST(SaveFormat, WritesWhatTheLineFormatWritesInStoredOrder) {
  ApplicantBase base;
  fill(base);
  const std::string expected = line_by_line(base);
  for (const unsigned workers : {0u, 1u, 3u}) {
    for (const std::size_t run_bytes : {std::size_t{1}, std::size_t{5000}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, runs of " << run_bytes);
      std::size_t pieces = 0;
      EXPECT_TRUE(formatted(base, {workers, run_bytes}, &pieces) == expected);
      // A run of one byte must still yield whole lines, but many pieces; otherwise the cutting
      // into runs would not be tested.
      if (run_bytes == 1) {
        EXPECT_GT(pieces, 10u);
      }
    }
  }
  StudentBase students;
  base_append(students, StudentRecord{1, {"a", "\"", "\\"}, 2, -32768});
  base_append(students, StudentRecord{2, {"", "", ""}, 0, 0});
  EXPECT_EQ(formatted(students, {2, 1}), line_by_line(students));
}

// Any text of one piece per record, here the number and the surname.
TEST(SaveFormat, WritesAnyTextOfOnePiecePerRecord) {
  ApplicantBase base;
  fill(base);
  std::string expected;
  base_for_each(base, [&](const ApplicantRecord& r) {
    expected += std::to_string(r.number) + "=" + r.full_name.surname + ";";
  });
  // The first function gives the room a record may need, the second writes it and returns the end.
  // The 8 extra bytes cover the longest number, the six characters of -32768, plus the equals sign
  // and the semicolon.
  const RecordText<ApplicantView> text{
      [](const ApplicantView& v) { return v.full_name.surname.size() + 8; },
      [](char* out, const ApplicantView& v) {
        const std::string s = std::to_string(v.number) + "=" + std::string(v.full_name.surname);
        char* end = std::copy(s.begin(), s.end(), out);
        *end++ = ';';
        return end;
      }};
  for (const unsigned workers : {0u, 3u}) {
    std::string got;
    // The comma expression appends the piece and then returns 0 for success. These pieces have no
    // line ends, so formatted and its CR LF check cannot be used.
    EXPECT_EQ(format_records(base, text, [&](std::string_view piece) { return got += piece, 0; },
                             {workers, 1}),
              0);
    EXPECT_TRUE(got == expected) << workers;
  }
}

TEST(SaveFormat, AnEmptyBaseWritesNothing) {
  ApplicantBase base;
  EXPECT_EQ(formatted(base, {2, 1}), "");
  base_append(base, applicant("number"_f = 1, "surname"_f = "a", "first_name"_f = "b",
                              "patronymic"_f = "c", "sex"_f = "d", "sheet_number"_f = 1,
                              "mark1"_f = 1, "mark2"_f = 1, "mark3"_f = 1));
  // The base has held a record but has no live one left, which must write nothing, just like a
  // base never filled.
  base_remove(base, find_applicant_by_number(base, 1)->place);
  EXPECT_EQ(formatted(base, {2, 1}), "");
}

TEST(SaveFormat, StopsAtTheFirstPieceThatFails) {
  ApplicantBase base;
  fill(base);
  for (const unsigned workers : {0u, 3u}) {
    SCOPED_TRACE(workers);
    std::size_t calls = 0;
    // The callback fails on its third call with 28; that number must come back unchanged, and no
    // further piece may be handed over, even with three workers busy. The plain counter relies on
    // the calls not overlapping.
    const int e =
        format_records(base, [&](std::string_view) { return ++calls == 3 ? 28 : 0; }, {workers, 1});
    EXPECT_EQ(e, 28);
    EXPECT_EQ(calls, 3u);
  }
}

}  // namespace
}  // namespace applicants
