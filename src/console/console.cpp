#include "console/console.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "terminal/cp866.hpp"

namespace applicants {
namespace {

// Single-line box characters of CP866.
constexpr std::uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9,
                       kHorizontal = 0xC4, kVertical = 0xB3;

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

// The fatal report's numbers: decimal, blanks up to 5 characters.
std::string pad5(int n) {
  std::string s(Decimal(n).text());
  if (s.size() < 5) s.append(5 - s.size(), ' ');
  return s;
}

constexpr std::string_view kModuleName = "applicants";

}  // namespace

Console::Console(Terminal& terminal, const Screen& startup)
    : terminal_(terminal), screen_(startup), startup_(startup) {}

Console::Window& Console::current() {
  if (windows_.empty()) fatal_error(err::kNoWindow, "no window is open");
  return windows_.back();
}

const Console::Window& Console::current() const { return windows_.back(); }

void Console::open_window(const WindowSpec& window) {
  const int number = window.number;
  const std::uint8_t screen_attr = window.colours.screen;
  const std::uint8_t frame_attr = window.colours.frame;
  const std::string_view title = window.title;
  const auto [row, col, height, width] = window.rect;
  if (number < 1 || number > 127) {
    fatal_error(err::kWindowNumber, "window number " + std::to_string(number));
  }
  if (windows_.size() >= kMaxWindows) fatal_error(err::kTooManyWindows, "window limit is 31");
  const bool framed = frame_attr != 0;
  const int min_size = framed ? 3 : 1;
  if (row < 0 || col < 0 || height < min_size || width < min_size || row + height > kScreenRows ||
      col + width > kScreenCols) {
    fatal_error(err::kWindowGeometry, "window at " + std::to_string(row) + "," +
                                          std::to_string(col) + " size " + std::to_string(height) +
                                          "x" + std::to_string(width));
  }

  Window w{};
  w.number = number;
  w.screen_attr = screen_attr;
  w.frame_attr = frame_attr;
  w.top = row;
  w.left = col;
  w.height = height;
  w.width = width;
  const Rect inside = interior_of(window);
  w.in_top = inside.row;
  w.in_left = inside.col;
  w.in_height = inside.height;
  w.in_width = inside.width;
  w.under.reserve(static_cast<std::size_t>(height) * static_cast<std::size_t>(width));
  for (int r = row; r < row + height; ++r) {
    for (int c = col; c < col + width; ++c) w.under.push_back(screen_.at(r, c));
  }

  if (framed) {
    const int bottom = row + height - 1;
    const int right = col + width - 1;
    for (int c = col + 1; c < right; ++c) {
      screen_.at(row, c) = {kHorizontal, frame_attr};
      screen_.at(bottom, c) = {kHorizontal, frame_attr};
    }
    for (int r = row + 1; r < bottom; ++r) {
      screen_.at(r, col) = {kVertical, frame_attr};
      screen_.at(r, right) = {kVertical, frame_attr};
    }
    screen_.at(row, col) = {kTopLeft, frame_attr};
    screen_.at(row, right) = {kTopRight, frame_attr};
    screen_.at(bottom, col) = {kBottomLeft, frame_attr};
    screen_.at(bottom, right) = {kBottomRight, frame_attr};
    const std::string_view cut = title.substr(0, static_cast<std::size_t>(width - 2));
    const int pad = (width - 1 - static_cast<int>(cut.size())) / 2;
    for (std::size_t i = 0; i < cut.size(); ++i) {
      screen_.at(row, col + 1 + pad + static_cast<int>(i)) = {static_cast<std::uint8_t>(cut[i]),
                                                              frame_attr};
    }
  }
  windows_.push_back(std::move(w));
  clear_window();
}

void Console::remove_window() {
  if (windows_.empty()) fatal_error(err::kNoWindow, "no window is open");
  const Window& w = windows_.back();
  std::size_t i = 0;
  for (int r = w.top; r < w.top + w.height; ++r) {
    for (int c = w.left; c < w.left + w.width; ++c) screen_.at(r, c) = w.under[i++];
  }
  windows_.pop_back();
}

void Console::clear_window() {
  Window& w = current();
  const Cell blank{' ', w.screen_attr};
  for (int r = w.in_top; r < w.in_top + w.in_height; ++r) {
    for (int c = w.in_left; c < w.in_left + w.in_width; ++c) screen_.at(r, c) = blank;
  }
  w.cursor = {0, 0};
}

void Console::set_cursor(int row, int col) {
  Window& w = current();
  if (row < 0 || col < 0 || row >= w.in_height || col >= w.in_width) {
    fatal_error(err::kCursorOutside, "cursor " + std::to_string(row) + "," + std::to_string(col));
  }
  w.cursor = {row, col};
}

Position Console::get_cursor() const {
  if (windows_.empty()) return {};
  return current().cursor;
}

void Console::scroll_up(Window& w) {
  const int bottom = w.in_top + w.in_height - 1;
  const Cell blank{' ', w.screen_attr};
  if (w.left == 0 && w.width == kScreenCols) {
    // A full-width window scrolls by rotating whole rows; its side borders are the same on
    // every interior row, so only the new bottom row's border needs drawing.
    screen_.rotate_rows_up(w.in_top, bottom, blank);
    if (w.frame_attr != 0) {
      screen_.at(bottom, 0) = {kVertical, w.frame_attr};
      screen_.at(bottom, kScreenCols - 1) = {kVertical, w.frame_attr};
    }
    return;
  }
  for (int r = w.in_top; r < bottom; ++r) {
    for (int c = w.in_left; c < w.in_left + w.in_width; ++c) {
      screen_.at(r, c) = screen_.at(r + 1, c);
    }
  }
  for (int c = w.in_left; c < w.in_left + w.in_width; ++c) screen_.at(bottom, c) = blank;
}

void Console::blank_to_eol(Window& w) {
  const Cell blank{' ', w.screen_attr};
  for (int c = w.cursor.col; c < w.in_width; ++c) {
    screen_.at(w.in_top + w.cursor.row, w.in_left + c) = blank;
  }
}

void Console::put_char(std::uint8_t ch) {
  Window& w = current();
  screen_.at(w.in_top + w.cursor.row, w.in_left + w.cursor.col) = {ch, w.screen_attr};
  if (++w.cursor.col < w.in_width) return;
  w.cursor.col = 0;
  if (w.cursor.row == w.in_height - 1) {
    scroll_up(w);
  } else {
    ++w.cursor.row;
  }
}

void Console::new_line() {
  Window& w = current();
  blank_to_eol(w);
  w.cursor.col = 0;
  if (w.cursor.row == w.in_height - 1) {
    scroll_up(w);
  } else {
    ++w.cursor.row;
  }
}

void Console::new_lines(std::size_t count) {
  Window& w = current();
  const auto to_bottom = static_cast<std::size_t>(w.in_height - 1 - w.cursor.row);
  // Down to the bottom row, blanking each row on the way, as the new_lines would.
  for (std::size_t i = 0; i < std::min(count, to_bottom); ++i) new_line();
  if (count <= to_bottom) return;
  // Each further one blanks the bottom row and scrolls; from the window's height on,
  // nothing of what it held is left.
  const std::size_t scrolls = count - to_bottom;
  if (scrolls >= static_cast<std::size_t>(w.in_height)) {
    clear_window();
  } else {
    blank_to_eol(w);
    for (std::size_t i = 0; i < scrolls; ++i) scroll_up(w);
  }
  w.cursor = {w.in_height - 1, 0};
}

void Console::write_text(std::string_view text) {
  Window& w = current();
  std::size_t i = 0;
  while (i < text.size()) {
    const auto ch = static_cast<std::uint8_t>(text[i]);
    if (ch == '\r') {
      ++i;
    } else if (ch == '\n') {
      new_line();
      ++i;
    } else if (ch == '\t') {
      do {
        put_char(' ');
      } while (w.cursor.col % 8 != 0);
      ++i;
    } else {
      // A run of ordinary bytes up to the end of the line goes straight into the row. Locals
      // only: the cells are bytes, which the compiler must assume alias everything else.
      Cell* const row = &screen_.at(w.in_top + w.cursor.row, w.in_left);
      const char* const data = text.data();
      const std::size_t size = text.size();
      const int last = w.in_width - 1;
      const std::uint8_t attr = w.screen_attr;
      int col = w.cursor.col;
      while (i < size && col < last) {
        const auto b = static_cast<std::uint8_t>(data[i]);
        if (b <= '\r' && (b == '\r' || b == '\n' || b == '\t')) break;
        row[col++] = {b, attr};
        ++i;
      }
      w.cursor.col = col;
      // The last column of the line wraps (and may scroll) through put_char.
      if (i < text.size() && w.cursor.col == w.in_width - 1) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b != '\r' && b != '\n' && b != '\t') {
          put_char(b);
          ++i;
        }
      }
    }
  }
}

void Console::write_int(std::int16_t value) { write_text(Decimal(value).text()); }

void Console::present(bool show_cursor) {
  std::optional<Position> cursor;
  if (show_cursor && !windows_.empty()) {
    const Window& w = current();
    cursor = Position{w.in_top + w.cursor.row, w.in_left + w.cursor.col};
  }
  terminal_.show(screen_, cursor);
}

void Console::queue_key(Key key) {
  if (key.ch != 0) {
    if (type_ahead_.size() < kTypeAhead) type_ahead_.push_back(key.ch);
  } else if (type_ahead_.size() + 2 <= kTypeAhead) {
    type_ahead_.push_back(0);
    type_ahead_.push_back(key.scan);
  }
}

std::uint8_t Console::next_char(bool show_cursor) {
  while (type_ahead_.empty()) {
    present(show_cursor);
    if (auto key = terminal_.next_key(std::nullopt)) queue_key(*key);
    // Whatever else is already typed (a paste) goes through the queue and its limit.
    while (auto more = terminal_.next_key(terminal_.now())) queue_key(*more);
  }
  const std::uint8_t ch = type_ahead_.front();
  type_ahead_.pop_front();
  return ch;
}

std::uint8_t Console::read_char() { return next_char(false); }

Key Console::next_key_whole() {
  const std::uint8_t ch = next_char(true);
  if (ch != 0) return Key{ch, 0};
  return Key{0, next_char(true)};
}

// Where the edited line stands: its first character's cell, which moves up as the window
// scrolls, and the text as it was last drawn.
struct Console::EditedLine {
  Position start;
  std::string shown;
};

Position Console::edited_position(const EditedLine& line, std::size_t index) const {
  const Window& w = current();
  const int linear = line.start.col + static_cast<int>(index);
  return {line.start.row + linear / w.in_width, linear % w.in_width};
}

// Draws `text` from where it first differs from what is shown, blanking the cells it no
// longer reaches. Every cell goes through put_char, so writing the last cell of the bottom
// line scrolls the window at once, whichever edit wrote it, and the line moves up with it.
void Console::draw_edited_line(EditedLine& line, const std::string& text) {
  Window& w = current();
  const std::string& shown = line.shown;
  const std::size_t end = std::max(text.size(), shown.size());
  std::size_t i = 0;
  while (i < text.size() && i < shown.size() && text[i] == shown[i]) ++i;
  for (; i < end; ++i) {
    const Position p = edited_position(line, i);
    if (p.row < 0) continue;  // the start of a long line, scrolled out above the window
    w.cursor = p;
    put_char(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
    // put_char left the cursor on the cell of index i + 1; when it scrolled, that cell and
    // the whole line stand one row higher.
    line.start.row += w.cursor.row - edited_position(line, i + 1).row;
  }
  line.shown = text;
}

void Console::place_edited_cursor(const EditedLine& line, std::size_t index) {
  Position p = edited_position(line, index);
  if (p.row < 0) p = {0, 0};  // a place scrolled out above: the window's first cell
  current().cursor = p;
}

std::optional<std::string> Console::read_text() {
  LineEditor editor(last_line_);
  EditedLine line{current().cursor, {}};
  LineEditor::Status status = LineEditor::Status::kEditing;
  while (status == LineEditor::Status::kEditing) {
    status = editor.feed(next_key_whole());
    draw_edited_line(line, editor.text());
    place_edited_cursor(line, editor.cursor());
  }
  auto text = editor.result();
  if (!text) return std::nullopt;
  new_line();
  last_line_ = *text;
  return text;
}

std::optional<std::int16_t> Console::read_int() {
  const auto text = read_text();
  if (!text) return std::nullopt;
  return convert_int(*text);
}

void Console::beep(int centiseconds, int hz) {
  if (hz <= 40) return;
  present(false);
  terminal_.tone(hz, centiseconds);
  const auto deadline =
      terminal_.now() + std::chrono::milliseconds(10 * static_cast<long>(centiseconds));
  while (auto key = terminal_.next_key(deadline)) queue_key(*key);
}

void Console::fatal_error(int number, std::string detail) {
  throw FatalError(number, std::move(detail));
}

int Console::show_fatal_report(const FatalError& error) {
  // The report goes over whatever is on the screen, from the bottom row, scrolling the
  // whole screen at each line break.
  int col = 0;
  std::vector<std::string> lines(1);
  auto line_break = [&] {
    screen_.rotate_rows_up(0, kScreenRows - 1, Cell{' ', kPlainAttr});
    col = 0;
    lines.emplace_back();
  };
  auto write = [&](std::string_view text, std::uint8_t attr) {
    for (const char c : text) {
      screen_.at(kScreenRows - 1, col) = {static_cast<std::uint8_t>(c), attr};
      lines.back() += cp866::glyphs_to_utf8(std::string_view(&c, 1));
      if (++col == kScreenCols) line_break();
    }
  };
  lines.clear();
  line_break();
  write("KORVAL ERROR", kPlainAttr);
  write("  Module:", kPlainAttr);
  write(kModuleName, kPlainAttr);
  write("  Pos:", kPlainAttr);
  write(pad5(error.position()), kPlainAttr);
  line_break();
  write("Message:", kPlainAttr);
  write(pad5(error.number()), kPlainAttr);
  write(error_message(error.number()), kPlainAttr);
  if (!error.detail().empty()) {
    write(": ", kPlainAttr);
    write(error.detail(), kPlainAttr);
  }
  line_break();
  write("Press the SPACE bar", 0x0F);
  read_char();
  terminal_.leave_message(lines);
  return error.number() % 256;
}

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
  if (magnitude > (negative ? 32768 : 32767)) return std::nullopt;
  return static_cast<std::int16_t>(negative ? -magnitude : magnitude);
}

}  // namespace applicants
