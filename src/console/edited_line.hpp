#pragma once
// The line read_text is editing, as its window shows it: where its first character stands,
// which moves up as the window scrolls, and the text as it was last drawn.

#include <cstddef>
#include <string>

#include "console/window_text.hpp"

namespace applicants {

class EditedLine {
 public:
  // The line starts at the window's cursor.
  explicit EditedLine(WindowText& out) : out_(out), start_(out.window().cursor) {}

  // Draws `text` from where it first differs from what is shown, blanking the cells it no
  // longer reaches.
  void draw(const std::string& text);
  // Puts the window's cursor on the cell of `index`.
  void place_cursor(std::size_t index);

 private:
  Position position_of(std::size_t index) const;

  WindowText& out_;
  Position start_;
  std::string shown_;
};

}  // namespace applicants
