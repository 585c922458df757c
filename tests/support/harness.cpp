/*
 * Runs commands against scripted keys, reads the screen they leave, and builds, collects and
 * prints the records tests compare. A test types keys into the harness's terminal, has a command
 * run, then reads cells of the console's current screen as UTF-8. make_record goes the other way
 * for texts, from UTF-8 settings to CP866 fields, and PrintTo turns those fields back to UTF-8.
 */
#include "support/harness.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace applicants::test {

bool Harness::run(const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const ScriptExhausted&) {
    // Only the end of the script counts as waiting for a key; any other exception passes on to the
    // test.
    return false;
  }
}

std::string Harness::row(int r) const { return console.screen().row_utf8(r); }

std::string Harness::text(int r, int col, int len) const {
  std::string out;
  // Cells past the right edge are left out, so the result can have fewer than len characters.
  for (int c = col; c < col + len && c < kScreenCols; ++c) {
    cp866::append_utf8(out, cp866::kGlyphs[console.screen().at(r, c).ch]);
  }
  return out;
}

namespace {
[[noreturn]] void refuse(std::string_view field, const std::string& why) {
  throw std::invalid_argument("make_record: field \"" + std::string(field) + "\" " + why);
}
}  // namespace

template <class R>
R make_record(std::initializer_list<FieldSetting> settings) {
  R r;
  std::vector<std::string_view> named;
  for (const FieldSetting& s : settings) {
    if (std::find(named.begin(), named.end(), s.field) != named.end())
      refuse(s.field, "given twice");
    named.push_back(s.field);
    bool found = false;
    // The field index is a compile-time constant, and return skips just the field at hand. The if
    // constexpr is needed because text and integer fields take different assignments, and the
    // wrong one must not be compiled.
    for_each_field<R>([&](auto i) {
      if (kField<R, i>.name != s.field) return;
      found = true;
      if constexpr (kField<R, i>.type == FieldType::kText) {
        const auto* text = std::get_if<std::string>(&s.value.value());
        if (text == nullptr) refuse(s.field, "is a text, not an integer");
        field<i>(r) = cp(*text);
      } else {
        const auto* n = std::get_if<long long>(&s.value.value());
        if (n == nullptr) refuse(s.field, "is an integer, not a text");
        // Checked before the cast, which would turn 40000 into -25536.
        if (*n < std::numeric_limits<std::int16_t>::min() ||
            *n > std::numeric_limits<std::int16_t>::max()) {
          refuse(s.field, "is 16 bits, not " + std::to_string(*n));
        }
        field<i>(r) = static_cast<std::int16_t>(*n);
      }
    });
    if (!found) refuse(s.field, "is not in the field list");
  }
  return r;
}
// The template's body is in this .cpp, so another record kind needs an instantiation here and an
// extern declaration in the header.
template ApplicantRecord make_record<ApplicantRecord>(std::initializer_list<FieldSetting>);
template StudentRecord make_record<StudentRecord>(std::initializer_list<FieldSetting>);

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
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "Иван" is 8
    // bytes but 4 characters, so width 10 adds 6 blanks. A text already wider is returned uncut.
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
