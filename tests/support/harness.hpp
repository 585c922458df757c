#pragma once
// The whole program's state around a scripted terminal, for screen tests.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/base.hpp"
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

// An applicant from UTF-8 texts.
ApplicantRecord applicant(std::int16_t number, std::string_view surname,
                          std::string_view first_name, std::string_view patronymic,
                          std::string_view sex, std::int16_t sheet, std::int16_t m1,
                          std::int16_t m2, std::int16_t m3);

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
