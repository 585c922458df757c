#pragma once
// One window open on the screen: its outer and inner rectangles, taken once from its preset,
// its attributes, its cursor, and the cells it covers, given back when it closes.

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/window_style.hpp"
#include "terminal/screen.hpp"

namespace applicants {

class Window {
 public:
  // The frame's vertical bar, drawn again where a scroll moves a border.
  static constexpr std::uint8_t kVertical = 0xB3;

  // Keeps what `preset`'s rectangle covers on `screen`, then draws the frame and the title
  // (when the preset has a frame) and blanks the interior. REQUIRES: the rectangle lies on
  // the screen, at least 3x3 framed or 1x1 unframed (the console checks it first).
  Window(const WindowSpec& preset, Screen& screen);

  // Puts back on `screen` what the window covered.
  void restore(Screen& screen) const;

  // The whole window, frame included, and its interior; both in screen cells.
  const Rect& outer() const { return outer_; }
  const Rect& inner() const { return inner_; }
  bool framed() const { return colours_.frame != 0; }
  std::uint8_t text_attr() const { return colours_.screen; }
  std::uint8_t frame_attr() const { return colours_.frame; }

  // Relative to the interior; always inside it.
  Position cursor;

 private:
  void draw_frame(Screen& screen, std::string_view title) const;

  Rect outer_;
  Rect inner_;
  WindowColours colours_;
  std::vector<Cell> under_;  // the outer rectangle's cells, row by row
};

}  // namespace applicants
