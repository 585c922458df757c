/*
 * Checks that formatting a whole base to CSV in bulk gives the same bytes as appending its records
 * one by one. The test fills an applicant base and a student base with awkward texts, then has
 * in_bulk and row_by_row turn each base into one string. The two strings must match for each mix
 * of delimiter, text form and worker count.
 */
#include "cli/csv_writer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cli/csv_records.hpp"
#include "support/harness.hpp"

namespace applicants::cli {
namespace {

using test::applicant;
using test::operator""_f;
using test::cp;

// What the rows stand for: append_csv_row of each record in stored order.
template <class Record>
std::string row_by_row(const Base<Record>& base, char delimiter, TextForm form) {
  std::string out;
  base_for_each(base, [&](const Record& r) { append_csv_row(out, r, delimiter, form); });
  return out;
}

template <class Record>
std::string in_bulk(const Base<Record>& base, const CsvRowForm& form, unsigned workers) {
  std::string out;
  // The sink only appends what it is handed, so the comparison also fails if pieces arrive out of
  // record order.
  const int e = format_records(base, csv_rows(form, base),
                               [&](std::string_view piece) {
                                 out += piece;
                                 return 0;
                               },
                               {workers, 64});
  EXPECT_EQ(e, 0);
  return out;
}

TEST(CsvWriter, WritesTheRowsOfTheCsvRecords) {
  ApplicantBase applicants;
  StudentBase students;
  // Every byte, in texts of every shape the quoting tells apart.
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  // The text with a NUL needs its explicit length, or the string would end after the x.
  const std::string texts[] = {"", cp("Иванов"), " lead", "trail ", "a,b", "a;b", "say \"hi\"",
                               "\n", "\r", std::string("x\0y", 3), "=1+2", "-5", "@a", every_byte,
                               // Letters taken eight and four at a time, up to a byte that is not
                               cp("Константинопольская улица"), cp("Ёлкина,") + cp("Ёлкина"),
                               cp("абвгдежзийклмноп\"рстуфхцчшщъыьэюя")};
  int n = 0;
  for (const std::string& t : texts) {
    // b takes the 16 values 0, 17, ... 255, among them 34, the double quote. With 17 texts that
    // makes 272 records in each base.
    for (int b = 0; b < 256; b += 17) {
      const std::string one = t + static_cast<char>(b);
      base_append(applicants,
                  applicant("number"_f = static_cast<std::int16_t>(n - 1000), "surname"_f = t,
                            "first_name"_f = one, "sex"_f = t, "sheet_number"_f = -32768,
                            "mark1"_f = 32767, "mark2"_f = static_cast<std::int16_t>(b)));
      base_append(students, StudentRecord{static_cast<std::int16_t>(n), {one, t, t}, 7, -1});
      ++n;
    }
  }
  for (const char delimiter : {',', ';', '\t', 'x'}) {
    for (const TextForm form : {TextForm::kUtf8, TextForm::kGlyphs}) {
      for (const unsigned workers : {0u, 3u}) {
        SCOPED_TRACE(testing::Message() << delimiter << " glyphs " << (form == TextForm::kGlyphs)
                                        << " workers " << workers);
        const CsvRowForm row_form{delimiter, form == TextForm::kGlyphs};
        // A plain comparison keeps a mismatch from printing two long strings full of control
        // bytes; the trace names the failing mix.
        EXPECT_TRUE(in_bulk(applicants, row_form, workers) ==
                    row_by_row(applicants, delimiter, form));
        EXPECT_TRUE(in_bulk(students, row_form, workers) == row_by_row(students, delimiter, form));
      }
    }
  }
}

}  // namespace
}  // namespace applicants::cli
