#pragma once
// The console: numbered, framed, overlapping windows on the 80x25 screen, text output that
// wraps and scrolls inside the current window, the line editor, tones, and the fatal report.
// It draws into its Screen only and hands that to the terminal when it is about to wait.
// It keeps the stack of windows and ties the parts together: each window (window.hpp), the
// text output in one (window_text.hpp), the keys typed ahead (type_ahead.hpp), the line being
// edited (edited_line.hpp) and the report's drawing (fatal_error.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/fatal_error.hpp"
#include "console/line_editor.hpp"
#include "console/type_ahead.hpp"
#include "console/window.hpp"
#include "console/window_style.hpp"
#include "console/window_text.hpp"
#include "terminal/screen.hpp"
#include "terminal/terminal.hpp"

namespace applicants {

class Console {
 public:
  static constexpr int kMaxWindows = 31;

  // `startup` is the screen as it was before the program; removing the last window brings it
  // back. The terminal must outlive the console.
  explicit Console(Terminal& terminal, const Screen& startup = Screen());
  // The windows point into the console's screen.
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Opens `window` over the current one and makes it current: frame and title in its frame
  // attribute (0: no frame), interior blanked in its screen attribute, cursor (0, 0).
  // Fatal 1015 (number outside 1..127), 1016 (31 open), 1000 (outside the screen, or smaller
  // than 3x3 framed / 1x1 unframed).
  void open_window(const WindowSpec& window);
  // Closes the current window; the screen shows what it showed before it opened, and the
  // window beneath is current again with its cursor. Fatal 5101 with no window open.
  void remove_window();
  // Blanks the current interior in its attribute; cursor (0, 0).
  void clear_window();
  // Fatal 1001 outside the current interior.
  void set_cursor(int row, int col);
  Position get_cursor() const;

  // Writes at the cursor: CR ignored, LF as new_line, TAB to the next multiple of 8, every
  // other byte stored as it is; wraps after the last column, scrolls on the bottom line.
  void write_text(std::string_view text);
  void write_int(std::int16_t value);
  // Blanks the rest of the line, then column 0 of the next line (scrolling on the bottom).
  void new_line();
  // new_line() `count` times, in time that does not grow with `count`: a window scrolled by
  // its height or more is blank.
  void new_lines(std::size_t count);

  // Reads one line with the LineEditor, drawn as it is typed from the cursor on. Accepting
  // ends with new_line() after the text, which becomes last_line(). nullopt when the
  // operator pressed Esc: the text stays on the screen, the cursor where it was.
  std::optional<std::string> read_text();
  // read_text() converted by convert_int(); nullopt on Esc or a text that is not an integer.
  std::optional<std::int16_t> read_int();
  // One key, no echo. An extended key gives 0, and its scan code to the next read.
  std::uint8_t read_char();

  // Sounds `hz` for `centiseconds` and returns when it has ended; 40 Hz or less is silent and
  // returns at once. Keys typed meanwhile go to the type-ahead queue.
  void beep(int centiseconds, int hz);
  void menu_tone() { beep(5, 220); }
  void error_tone() { beep(70, 294); }

  // Ends the program through the fatal report: throws FatalError, caught at the top.
  [[noreturn]] void fatal_error(int number, std::string detail = {});

  // The report for `error` at the bottom of the screen; waits for one key. Returns the exit
  // status (number % 256) and hands the report's lines to the terminal for the shell.
  int show_fatal_report(const FatalError& error);

  const Screen& screen() const { return screen_; }
  std::size_t window_count() const { return windows_.size(); }
  const std::string& last_line() const { return last_line_; }

 private:
  Window& current();
  const Window& current() const;
  // The text output of the current window.
  WindowText text() { return {screen_, current()}; }
  // Next key character from the type-ahead queue, showing the screen before any wait.
  std::uint8_t next_char(bool show_cursor);
  // The next key whole from the queue: an extended key's 0 and its scan code together.
  Key next_key_whole();
  void present(bool show_cursor);

  Terminal& terminal_;
  Screen screen_;
  Screen startup_;
  std::vector<Window> windows_;
  TypeAhead type_ahead_;
  std::string last_line_;
};

// The integer conversion of read_int: leading spaces, an optional "-", at least one digit,
// a value in -32768..32767, nothing but spaces after. nullopt otherwise.
std::optional<std::int16_t> convert_int(std::string_view text);

}  // namespace applicants
