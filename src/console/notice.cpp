/*
 * Carries out a notice step by step through the console: the constructor opens the window, and
 * lines and tones follow in call order. Closing removes whichever window is current, so a window
 * opened over the notice has to be gone by then, and a notice is closed once.
 */
#include "console/notice.hpp"

#include <string>

#include "text/cp866.hpp"

namespace applicants {
using namespace literals;

Notice::Notice(Console& console, const WindowSpec& window)
    : console_(console), interior_width_(interior_of(window).width) {
  console_.open_window(window);
}

Notice& Notice::line(const NoticeLine& line) {
  if (line.col != NoticeLine::kCentred) {
    console_.set_cursor(line.row, line.col);
    console_.write_text(line.text);
    return *this;
  }
  // Cutting first keeps the centring column from going negative. In an interior 38 wide, 15
  // characters start at (38 - 15) / 2 = 11.
  std::string shown(line.text.substr(0, static_cast<std::size_t>(interior_width_)));
  for (char& c : shown) {
    // write_text drops CR and moves the cursor on LF and TAB; one blank for each keeps the length
    // that the centring counts on.
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  console_.set_cursor(line.row, (interior_width_ - static_cast<int>(shown.size())) / 2);
  console_.write_text(shown);
  return *this;
}

Notice& Notice::lines(std::span<const NoticeLine> lines) {
  for (const NoticeLine& l : lines) line(l);
  return *this;
}

Notice& Notice::press_any_key(int row) {
  return line({row, 0, "        Нажмите на любую клавишу"_cp866});
}

Notice& Notice::tone(int centiseconds, int hz) {
  console_.beep(centiseconds, hz);
  return *this;
}

Notice& Notice::menu_tone() {
  console_.menu_tone();
  return *this;
}

Notice& Notice::error_tone() {
  console_.error_tone();
  return *this;
}

std::uint8_t Notice::close_on_key() {
  const std::uint8_t key = console_.read_char();
  close();
  return key;
}

void Notice::close() { console_.remove_window(); }

}  // namespace applicants
