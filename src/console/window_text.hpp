#pragma once
// Text output inside one window: bytes at the cursor, wrapping after the last column and
// scrolling on the bottom line, line breaks, tabs, blanking.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/window.hpp"
#include "terminal/screen.hpp"

namespace applicants {

class WindowText {
 public:
  // Both must outlive this.
  WindowText(Screen& screen, Window& window) : screen_(screen), window_(window) {}

  Window& window() { return window_; }

  // Blanks the interior in the window's attribute; cursor (0, 0).
  void clear();
  // Stores one byte at the cursor and advances, wrapping and scrolling.
  void put_char(std::uint8_t ch);
  // CR ignored, LF as new_line, TAB to the next multiple of 8, every other byte as it is.
  void write_text(std::string_view text);
  // Blanks the rest of the line, then column 0 of the next line (scrolling on the bottom).
  void new_line();
  // new_line() `count` times, in time that does not grow with `count`.
  void new_lines(std::size_t count);

 private:
  void scroll_up();
  void blank_to_eol();
  // Writes the run of ordinary bytes of `text` from `i` that fits before the last column;
  // returns where it stopped.
  std::size_t write_run(std::string_view text, std::size_t i);

  Screen& screen_;
  Window& window_;
};

}  // namespace applicants
