/*
 * Keeps a stack of text windows over one in-memory screen and reads keys for them. Output and
 * cursor calls act on the top window and change only the screen in memory; present hands it to the
 * terminal, which happens when input has to be waited for or a tone is played. Keys pass through a
 * type-ahead queue that next_char drains before it asks the terminal for more, and text and number
 * input are built on it. Misuse, such as a window that does not fit, is raised as a FatalError,
 * which show_fatal_report turns into a report and an exit status.
 */
#include "console/console.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "console/edited_line.hpp"

namespace applicants {
namespace {

// The decimal digits of a number, a minus sign first when it is negative.
class Decimal {
 public:
  explicit Decimal(int n) {
    const char* end = std::to_chars(chars_.data(), chars_.data() + chars_.size(), n).ptr;
    size_ = static_cast<std::size_t>(end - chars_.data());
  }
  std::string_view text() const { return {chars_.data(), size_}; }

 private:
  std::array<char, 11> chars_{};  // room for "-2147483648"
  std::size_t size_ = 0;
};

[[noreturn]] void no_window() { throw FatalError(err::kNoWindow, "no window is open"); }

}  // namespace

Console::Console(Terminal& terminal, const Screen& startup)
    : terminal_(terminal), screen_(startup), startup_(startup) {}

// The reference points into windows_, so it must not be kept across opening or removing a window.
Window& Console::current() {
  if (windows_.empty()) no_window();
  return windows_.back();
}

const Window& Console::current() const {
  if (windows_.empty()) no_window();
  return windows_.back();
}

void Console::open_window(const WindowSpec& window) {
  // The number only identifies the window; it is checked, never kept.
  if (window.number < 1 || window.number > 127) {
    fatal_error(err::kWindowNumber, "window number " + std::to_string(window.number));
  }
  if (windows_.size() >= kMaxWindows) fatal_error(err::kTooManyWindows, "window limit is 31");
  const auto [row, col, height, width] = window.rect;
  // A frame takes a cell on each side, so a framed window needs 3 rows and 3 columns to have one
  // cell inside.
  const int min_size = window.colours.frame != 0 ? 3 : 1;
  if (row < 0 || col < 0 || height < min_size || width < min_size || row + height > kScreenRows ||
      col + width > kScreenCols) {
    fatal_error(err::kWindowGeometry, "window at " + std::to_string(row) + "," +
                                          std::to_string(col) + " size " + std::to_string(height) +
                                          "x" + std::to_string(width));
  }
  windows_.emplace_back(window, screen_);
}

void Console::remove_window() {
  // The restore has to come first, since it is the window about to be popped that puts the screen
  // back.
  current().restore(screen_);
  windows_.pop_back();
}

void Console::clear_window() { text().clear(); }

void Console::set_cursor(int row, int col) {
  Window& w = current();
  // The position counts from 0 within the inner area: with an inner height of 5, rows 0 to 4 are
  // accepted.
  if (row < 0 || col < 0 || row >= w.inner().height || col >= w.inner().width) {
    fatal_error(err::kCursorOutside, "cursor " + std::to_string(row) + "," + std::to_string(col));
  }
  w.cursor = {row, col};
}

Position Console::get_cursor() const {
  // With no window open this gives the default position, where current() would throw.
  if (windows_.empty()) return {};
  return current().cursor;
}

void Console::new_line() { text().new_line(); }

void Console::new_lines(std::size_t count) { text().new_lines(count); }

void Console::write_text(std::string_view text_bytes) { text().write_text(text_bytes); }

void Console::write_int(std::int16_t value) { write_text(Decimal(value).text()); }

void Console::present(bool show_cursor) {
  std::optional<Position> cursor;
  if (show_cursor && !windows_.empty()) {
    const Window& w = current();
    // The window's cursor is relative to its inner area, while the terminal wants screen
    // coordinates: an inner area at 5,10 with the cursor at 2,3 gives 7,13.
    cursor = Position{w.inner().row + w.cursor.row, w.inner().col + w.cursor.col};
  }
  terminal_.show(screen_, cursor);
}

std::uint8_t Console::next_char(bool show_cursor) {
  // The wait can end without a key, so the loop shows the screen again and goes on until the queue
  // holds something. Keys already queued are returned without a redraw.
  while (type_ahead_.empty()) {
    present(show_cursor);
    if (auto key = terminal_.next_key(std::nullopt)) type_ahead_.push(*key);
    // Whatever else is already typed (a paste) goes through the queue and its limit.
    while (auto more = terminal_.next_key(terminal_.now())) type_ahead_.push(*more);
  }
  return type_ahead_.pop();
}

std::uint8_t Console::read_char() { return next_char(false); }

Key Console::next_key_whole() {
  const std::uint8_t ch = next_char(true);
  // A zero byte announces a special key whose code is the next byte, so both are taken here;
  // reading just one would leave the code to be mistaken for a character.
  if (ch != 0) return Key{ch, 0};
  return Key{0, next_char(true)};
}

std::optional<std::string> Console::read_text() {
  // The editor is given the last line entered. last_line_ changes only when a line is accepted, so
  // a cancelled input leaves it as it was.
  LineEditor editor(last_line_);
  WindowText out = text();
  EditedLine line(out);
  LineEditor::Status status = LineEditor::Status::kEditing;
  while (status == LineEditor::Status::kEditing) {
    status = editor.feed(next_key_whole());
    line.draw(editor.text());
    line.place_cursor(editor.cursor());
  }
  auto result = editor.result();
  if (!result) return std::nullopt;
  out.new_line();
  last_line_ = *result;
  return result;
}

std::optional<std::int16_t> Console::read_int() {
  const auto line = read_text();
  if (!line) return std::nullopt;
  return convert_int(*line);
}

void Console::beep(int centiseconds, int hz) {
  // A tone of 40 Hz or less returns at once, without the wait for its duration.
  if (hz <= 40) return;
  present(false);
  terminal_.tone(hz, centiseconds);
  // Waits for the length of the tone, 50 centiseconds being 500 ms, and queues the keys pressed
  // meanwhile so that they reach the next read.
  const auto deadline =
      terminal_.now() + std::chrono::milliseconds(10 * static_cast<long>(centiseconds));
  while (auto key = terminal_.next_key(deadline)) type_ahead_.push(*key);
}

void Console::fatal_error(int number, std::string detail) {
  throw FatalError(number, std::move(detail));
}

int Console::show_fatal_report(const FatalError& error) {
  const std::vector<std::string> lines = draw_fatal_report(screen_, error);
  read_char();
  terminal_.leave_message(lines);
  return error.number() % 256;
}

// Accepts optional spaces, an optional minus sign directly before the digits, and trailing spaces.
// A plus sign, a gap after the minus, a lack of digits or other trailing text gives nullopt.
std::optional<std::int16_t> convert_int(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  const std::size_t digits_start = i;
  long magnitude = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Saturate: any value past the range fails however many digits follow.
    if (magnitude <= 32768) magnitude = magnitude * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits_start) return std::nullopt;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return std::nullopt;
  // The negative range reaches one further: "-32768" is accepted and "32768" is refused.
  if (magnitude > (negative ? 32768 : 32767)) return std::nullopt;
  return static_cast<std::int16_t>(negative ? -magnitude : magnitude);
}

}  // namespace applicants
