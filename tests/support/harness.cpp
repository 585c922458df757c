/*
 * Runs a command against the scripted terminal and turns screens, records and texts into forms a
 * test can compare. A test queues keys, calls run, then reads rows or cells of the screen the
 * command left. Record texts are held in CP866, so applicant converts its UTF-8 arguments on the
 * way in and PrintTo converts them back.
 */
#include "support/harness.hpp"

namespace applicants::test {

bool Harness::run(const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const ScriptExhausted&) {
    // Running out of keys is an expected way for a command to end; other exceptions pass through
    // to the test.
    return false;
  }
}

std::string Harness::row(int r) const { return console.screen().row_utf8(r); }

std::string Harness::text(int r, int col, int len) const {
  std::string out;
  // Cells past the right edge are left out: with 80 columns, 10 cells asked from column 75 give 5.
  for (int c = col; c < col + len && c < kScreenCols; ++c) {
    cp866::append_utf8(out, cp866::kGlyphs[console.screen().at(r, c).ch]);
  }
  return out;
}

ApplicantRecord applicant(std::int16_t number, std::string_view surname,
                          std::string_view first_name, std::string_view patronymic,
                          std::string_view sex, std::int16_t sheet, std::int16_t m1,
                          std::int16_t m2, std::int16_t m3) {
  ApplicantRecord r;
  r.number = number;
  r.full_name = {cp(surname), cp(first_name), cp(patronymic)};
  r.sex = cp(sex);
  r.sheet_number = sheet;
  r.marks = {m1, m2, m3};
  return r;
}

std::vector<ApplicantRecord> records(const ApplicantBase& base) {
  std::vector<ApplicantRecord> out;
  base_for_each(base, [&](ApplicantRecord r) { out.push_back(std::move(r)); });
  return out;
}

std::vector<StudentRecord> records(const StudentBase& base) {
  std::vector<StudentRecord> out;
  base_for_each(base, [&](StudentRecord r) { out.push_back(std::move(r)); });
  return out;
}

std::string padded(std::string_view utf8_text, int width) {
  std::string out(utf8_text);
  std::size_t chars = 0;
  for (const char c : out) {
    // UTF-8 continuation bytes look like 10xxxxxx, so counting the others counts characters:
    // "Иван" is 8 bytes but 4 characters, and width 6 adds 2 blanks. A text already wider comes
    // back uncut.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  }
  while (chars < static_cast<std::size_t>(width)) {
    out += ' ';
    ++chars;
  }
  return out;
}

}  // namespace applicants::test

namespace applicants {

void PrintTo(const ApplicantRecord& r, std::ostream* os) {
  *os << "{" << r.number << ", \"" << test::utf8(r.full_name.surname) << "\", \""
      << test::utf8(r.full_name.first_name) << "\", \"" << test::utf8(r.full_name.patronymic)
      << "\", \"" << test::utf8(r.sex) << "\", " << r.sheet_number << ", " << r.marks.mark1 << ", "
      << r.marks.mark2 << ", " << r.marks.mark3 << "}";
}

void PrintTo(const StudentRecord& r, std::ostream* os) {
  *os << "{" << r.number << ", \"" << test::utf8(r.full_name.surname) << "\", \""
      << test::utf8(r.full_name.first_name) << "\", \"" << test::utf8(r.full_name.patronymic)
      << "\", " << r.sheet_number << ", " << r.total << "}";
}

}  // namespace applicants
