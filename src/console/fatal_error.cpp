/*
 * Draws the fatal report along the bottom of the screen and collects the same text in UTF-8. The
 * writer fills the bottom row only. Each line break moves the whole screen up a row and opens a
 * new collected line, so the two copies stay in step. A break has to come before the first write,
 * which appends to the last collected line.
 */
#include "console/fatal_error.hpp"

#include "text/cp866.hpp"

namespace applicants {
namespace {

constexpr std::string_view kModuleName = "applicants";

// The report's numbers: decimal, blanks up to 5 characters.
std::string pad5(int n) {
  std::string s = std::to_string(n);
  // 42 becomes "42   "; a number of five or more characters stays as it is, with no blank after
  // it.
  if (s.size() < 5) s.append(5 - s.size(), ' ');
  return s;
}

// The report's bottom line on the screen and the same text kept for the shell.
class ReportWriter {
 public:
  explicit ReportWriter(Screen& screen) : screen_(screen) {}

  void line_break() {
    screen_.rotate_rows_up(0, kScreenRows - 1, Cell{' ', kPlainAttr});
    col_ = 0;
    lines_.emplace_back();
  }
  void write(std::string_view text, std::uint8_t attr = kPlainAttr) {
    for (const char c : text) {
      screen_.at(kScreenRows - 1, col_) = {static_cast<std::uint8_t>(c), attr};
      lines_.back() += cp866::glyphs_to_utf8(std::string_view(&c, 1));
      // Filling the last column breaks the line at once, so a long detail carries on in a new row
      // and col_ stays inside the screen.
      if (++col_ == kScreenCols) line_break();
    }
  }
  std::vector<std::string> take_lines() { return std::move(lines_); }

 private:
  Screen& screen_;
  int col_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace

FatalError::FatalError(int number, std::string detail)
    : std::runtime_error("fatal error " + std::to_string(number)),
      number_(number),
      detail_(std::move(detail)) {}

int FatalError::position() const {
  const ErrorEntry* e = find_error(number_);
  // A number missing from the table is reported with position 0.
  return e ? e->position : 0;
}

std::vector<std::string> draw_fatal_report(Screen& screen, const FatalError& error) {
  ReportWriter out(screen);
  out.line_break();
  out.write("KORVAL ERROR");
  out.write("  Module:");
  out.write(kModuleName);
  out.write("  Pos:");
  out.write(pad5(error.position()));
  out.line_break();
  out.write("Message:");
  out.write(pad5(error.number()));
  out.write(error_message(error.number()));
  if (!error.detail().empty()) {
    out.write(": ");
    out.write(error.detail());
  }
  out.line_break();
  out.write("Press the SPACE bar", 0x0F);
  return out.take_lines();
}

}  // namespace applicants
