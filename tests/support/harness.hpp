#pragma once
// The whole program's state around a scripted terminal, for screen tests.

#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/base.hpp"
#include "base/records.hpp"
#include "console/console.hpp"
#include "support/scripted_terminal.hpp"
#include "text/cp866.hpp"

namespace applicants::test {

struct Harness {
  ScriptedTerminal term;
  Console console{term};
  Bases bases;

  // Types more keys (the notation of ScriptedTerminal).
  void type(std::string_view keys) { term.type(keys); }

  // Runs `command` until it returns (true) or the script runs out while it waits for a key
  // (false): then the screen is the one the operator sees at that wait.
  bool run(const std::function<void()>& command);

  // Row `row` of the current screen as UTF-8, all 80 cells, or `len` cells from `col`.
  std::string row(int row) const;
  std::string text(int row, int col, int len) const;
  std::uint8_t attr(int row, int col) const { return console.screen().at(row, col).attr; }
};

// UTF-8 to CP866 for expectations about stored texts.
inline std::string cp(std::string_view utf8) { return cp866::from_utf8(utf8); }
// CP866 to UTF-8 (every byte as its glyph) for readable comparisons.
inline std::string utf8(std::string_view cp866_text) { return cp866::glyphs_to_utf8(cp866_text); }

// The value a test gives one field of a record: an integer, or a text in UTF-8.
class FieldValue {
 public:
  template <std::integral T>
  FieldValue(T n) : value_(static_cast<long long>(n)) {}  // NOLINT(google-explicit-constructor)
  template <class T>
  requires std::convertible_to<const T&, std::string_view> FieldValue(const T& utf8)
      : value_(std::string(std::string_view(utf8))) {}  // NOLINT

  const std::variant<long long, std::string>& value() const { return value_; }

 private:
  std::variant<long long, std::string> value_;
};

// One field a test sets, by its name in the record's field list.
struct FieldSetting {
  std::string_view field;
  FieldValue value;
};

// A field's name, to set it: "mark1"_f = 5. The name is one of a record kind's field list, or
// the test does not build.
struct FieldName {
  std::string_view name;
  // NOLINTNEXTLINE(misc-unconventional-assign-operator): names a value, assigns nothing
  FieldSetting operator=(FieldValue value) const { return {name, std::move(value)}; }
};
consteval FieldName operator""_f(const char* name, std::size_t size) {
  const std::string_view n(name, size);
  if (field_index<ApplicantRecord>(n) == kFieldCount<ApplicantRecord> &&
      field_index<StudentRecord>(n) == kFieldCount<StudentRecord>) {
    throw "no record kind has a field of this name";
  }
  return {n};
}

// A record of kind `R` with the fields `settings` name set to their values (texts from UTF-8
// to CP866) and every other field 0 or empty. A name the kind's field list lacks, a name given
// twice, a text for an integer field or the reverse, or an integer outside 16 bits throws
// std::invalid_argument, so that the test stops there instead of comparing another record.
template <class R>
R make_record(std::initializer_list<FieldSetting> settings);
extern template ApplicantRecord make_record<ApplicantRecord>(std::initializer_list<FieldSetting>);
extern template StudentRecord make_record<StudentRecord>(std::initializer_list<FieldSetting>);

// An applicant: applicant("number"_f = 1, "surname"_f = "Иванов", "mark1"_f = 5).
template <std::same_as<FieldSetting>... S>
ApplicantRecord applicant(const S&... settings) {
  return make_record<ApplicantRecord>({settings...});
}
// A student, the same way.
template <std::same_as<FieldSetting>... S>
StudentRecord student(const S&... settings) {
  return make_record<StudentRecord>({settings...});
}

// Every record of a base, in stored order.
std::vector<ApplicantRecord> records(const ApplicantBase& base);
std::vector<StudentRecord> records(const StudentBase& base);

// A 80-character UTF-8 line: `text` padded with blanks.
std::string padded(std::string_view utf8_text, int width = 80);

// Interior row `r` of a full-screen framed window (78 columns), as UTF-8.
inline std::string interior(const Harness& h, int r) { return h.text(r + 1, 1, 78); }
// `utf8_text` padded to a full interior row of such a window.
inline std::string line(std::string_view utf8_text) { return padded(utf8_text, 78); }

}  // namespace applicants::test

namespace applicants {
// Readable records in failure messages.
void PrintTo(const ApplicantRecord& r, std::ostream* os);
void PrintTo(const StudentRecord& r, std::ostream* os);
}  // namespace applicants
