#include "console/window_text.hpp"

#include <algorithm>

namespace applicants {
namespace {

bool is_control(std::uint8_t b) { return b == '\r' || b == '\n' || b == '\t'; }

}  // namespace

void WindowText::clear() {
  const Rect& in = window_.inner();
  const Cell blank{' ', window_.text_attr()};
  for (int r = in.row; r < in.row + in.height; ++r) {
    for (int c = in.col; c < in.col + in.width; ++c) screen_.at(r, c) = blank;
  }
  window_.cursor = {0, 0};
}

void WindowText::scroll_up() {
  const Rect& in = window_.inner();
  const Rect& out = window_.outer();
  const int bottom = in.row + in.height - 1;
  const Cell blank{' ', window_.text_attr()};
  if (out.col == 0 && out.width == kScreenCols) {
    // A full-width window scrolls by rotating whole rows; its side borders are the same on
    // every interior row, so only the new bottom row's border needs drawing.
    screen_.rotate_rows_up(in.row, bottom, blank);
    if (window_.framed()) {
      screen_.at(bottom, 0) = {Window::kVertical, window_.frame_attr()};
      screen_.at(bottom, kScreenCols - 1) = {Window::kVertical, window_.frame_attr()};
    }
    return;
  }
  for (int r = in.row; r < bottom; ++r) {
    for (int c = in.col; c < in.col + in.width; ++c) screen_.at(r, c) = screen_.at(r + 1, c);
  }
  for (int c = in.col; c < in.col + in.width; ++c) screen_.at(bottom, c) = blank;
}

void WindowText::blank_to_eol() {
  const Rect& in = window_.inner();
  const Cell blank{' ', window_.text_attr()};
  for (int c = window_.cursor.col; c < in.width; ++c) {
    screen_.at(in.row + window_.cursor.row, in.col + c) = blank;
  }
}

void WindowText::put_char(std::uint8_t ch) {
  const Rect& in = window_.inner();
  Position& cursor = window_.cursor;
  screen_.at(in.row + cursor.row, in.col + cursor.col) = {ch, window_.text_attr()};
  if (++cursor.col < in.width) return;
  cursor.col = 0;
  if (cursor.row == in.height - 1) {
    scroll_up();
  } else {
    ++cursor.row;
  }
}

void WindowText::new_line() {
  Position& cursor = window_.cursor;
  blank_to_eol();
  cursor.col = 0;
  if (cursor.row == window_.inner().height - 1) {
    scroll_up();
  } else {
    ++cursor.row;
  }
}

void WindowText::new_lines(std::size_t count) {
  const int height = window_.inner().height;
  const auto to_bottom = static_cast<std::size_t>(height - 1 - window_.cursor.row);
  // Down to the bottom row, blanking each row on the way, as the new_lines would.
  for (std::size_t i = 0; i < std::min(count, to_bottom); ++i) new_line();
  if (count <= to_bottom) return;
  // Each further one blanks the bottom row and scrolls; from the window's height on,
  // nothing of what it held is left.
  const std::size_t scrolls = count - to_bottom;
  if (scrolls >= static_cast<std::size_t>(height)) {
    clear();
  } else {
    blank_to_eol();
    for (std::size_t i = 0; i < scrolls; ++i) scroll_up();
  }
  window_.cursor = {height - 1, 0};
}

std::size_t WindowText::write_run(std::string_view text, std::size_t i) {
  // Locals only: the cells are bytes, which the compiler must assume alias everything else.
  const Rect& in = window_.inner();
  Cell* const row = &screen_.at(in.row + window_.cursor.row, in.col);
  const char* const data = text.data();
  const std::size_t size = text.size();
  const int last = in.width - 1;
  const std::uint8_t attr = window_.text_attr();
  int col = window_.cursor.col;
  while (i < size && col < last) {
    const auto b = static_cast<std::uint8_t>(data[i]);
    if (b <= '\r' && is_control(b)) break;
    row[col++] = {b, attr};
    ++i;
  }
  window_.cursor.col = col;
  return i;
}

void WindowText::write_text(std::string_view text) {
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
      } while (window_.cursor.col % 8 != 0);
      ++i;
    } else {
      // A run of ordinary bytes up to the end of the line goes straight into the row; the
      // last column of the line wraps (and may scroll) through put_char.
      i = write_run(text, i);
      if (i < text.size() && window_.cursor.col == window_.inner().width - 1 &&
          !is_control(static_cast<std::uint8_t>(text[i]))) {
        put_char(static_cast<std::uint8_t>(text[i]));
        ++i;
      }
    }
  }
}

}  // namespace applicants
