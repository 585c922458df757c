#include "console/edited_line.hpp"

#include <algorithm>

namespace applicants {

Position EditedLine::position_of(std::size_t index) const {
  const int width = out_.window().inner().width;
  const int linear = start_.col + static_cast<int>(index);
  return {start_.row + linear / width, linear % width};
}

// Every cell goes through put_char, so writing the last cell of the bottom line scrolls the
// window at once, whichever edit wrote it, and the line moves up with it.
void EditedLine::draw(const std::string& text) {
  Window& w = out_.window();
  const std::size_t end = std::max(text.size(), shown_.size());
  std::size_t i = 0;
  while (i < text.size() && i < shown_.size() && text[i] == shown_[i]) ++i;
  for (; i < end; ++i) {
    const Position p = position_of(i);
    if (p.row < 0) continue;  // the start of a long line, scrolled out above the window
    w.cursor = p;
    out_.put_char(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
    // put_char left the cursor on the cell of index i + 1; when it scrolled, that cell and
    // the whole line stand one row higher.
    start_.row += w.cursor.row - position_of(i + 1).row;
  }
  shown_ = text;
}

void EditedLine::place_cursor(std::size_t index) {
  Position p = position_of(index);
  if (p.row < 0) p = {0, 0};  // a place scrolled out above: the window's first cell
  out_.window().cursor = p;
}

}  // namespace applicants
