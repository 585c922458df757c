/*
 * Opens a window by saving the cells under it and painting over them, and closes it by copying
 * them back. The saved copy is the screen as it stood at opening, so overlapping windows have to
 * be restored newest first.
 */
#include "console/window.hpp"

#include <string_view>

namespace applicants {
namespace {

// Single-line box characters of CP866.
constexpr std::uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9,
                       kHorizontal = 0xC4;

}  // namespace

Window::Window(const WindowSpec& preset, Screen& screen)
    : outer_(preset.rect), inner_(interior_of(preset)), colours_(preset.colours) {
  under_.reserve(static_cast<std::size_t>(outer_.height) * static_cast<std::size_t>(outer_.width));
  // Must run before any drawing, or the window would save its own frame.
  for (int r = outer_.row; r < outer_.row + outer_.height; ++r) {
    for (int c = outer_.col; c < outer_.col + outer_.width; ++c) under_.push_back(screen.at(r, c));
  }
  if (framed()) draw_frame(screen, preset.title);
  const Cell blank{' ', text_attr()};
  for (int r = inner_.row; r < inner_.row + inner_.height; ++r) {
    for (int c = inner_.col; c < inner_.col + inner_.width; ++c) screen.at(r, c) = blank;
  }
}

void Window::draw_frame(Screen& screen, std::string_view title) const {
  const auto [row, col, height, width] = outer_;
  const std::uint8_t attr = frame_attr();
  const int bottom = row + height - 1;
  const int right = col + width - 1;
  for (int c = col + 1; c < right; ++c) {
    screen.at(row, c) = {kHorizontal, attr};
    screen.at(bottom, c) = {kHorizontal, attr};
  }
  for (int r = row + 1; r < bottom; ++r) {
    screen.at(r, col) = {kVertical, attr};
    screen.at(r, right) = {kVertical, attr};
  }
  screen.at(row, col) = {kTopLeft, attr};
  screen.at(row, right) = {kTopRight, attr};
  screen.at(bottom, col) = {kBottomLeft, attr};
  screen.at(bottom, right) = {kBottomRight, attr};
  const std::string_view cut = title.substr(0, static_cast<std::size_t>(width - 2));
  // An odd spare column goes to the left: at width 60, 8 bytes give (59 - 8) / 2 = 25 bars on each
  // side, 9 bytes give 25 and 24. A title that fills the border gives 0.
  const int pad = (width - 1 - static_cast<int>(cut.size())) / 2;
  for (std::size_t i = 0; i < cut.size(); ++i) {
    screen.at(row, col + 1 + pad + static_cast<int>(i)) = {static_cast<std::uint8_t>(cut[i]), attr};
  }
}

void Window::restore(Screen& screen) const {
  // Walks the rectangle in the constructor's order, so a running index finds each cell.
  std::size_t i = 0;
  for (int r = outer_.row; r < outer_.row + outer_.height; ++r) {
    for (int c = outer_.col; c < outer_.col + outer_.width; ++c) screen.at(r, c) = under_[i++];
  }
}

}  // namespace applicants
