#pragma once
// What a window is made of: its place on the screen, its colours, its number and title; and
// the shapes and colour schemes the system's windows share, side by side.

#include <cstdint>
#include <string_view>

namespace applicants {

// A window's outer rectangle in screen cells, frame included.
struct Rect {
  int row;
  int col;
  int height;
  int width;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The shapes: command windows cover the whole screen, file dialogues are 60x15, message
// windows 40x8.
inline constexpr Rect kFullScreen{0, 0, 25, 80};
inline constexpr Rect kDialogRect{5, 10, 15, 60};
inline constexpr Rect kMessageRect{6, 18, 8, 40};

// The PC's sixteen text colours.
enum class Colour : std::uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

// The cell attribute of `fg` on `bg`: background in the high half of the byte.
constexpr std::uint8_t on(Colour fg, Colour bg) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(bg) << 4 | static_cast<unsigned>(fg));
}

// A window's attributes: `screen` for its interior and text, `frame` for its frame and
// title (0: no frame).
struct WindowColours {
  std::uint8_t screen;
  std::uint8_t frame;
  friend bool operator==(const WindowColours&, const WindowColours&) = default;
};

// The colour schemes, one per kind of window.
namespace colours {
using enum Colour;
inline constexpr WindowColours kMain{on(kLightGreen, kBlue), on(kYellow, kMagenta)};
inline constexpr WindowColours kAbout{on(kLightCyan, kBlue), on(kYellow, kBlue)};
// The correction menu and its two commands: the entry of new applicants and the edit of one.
inline constexpr WindowColours kMaintenance{on(kLightGreen, kBlue), on(kBlack, kCyan)};
inline constexpr WindowColours kDeletion{on(kBlack, kCyan), on(kLightCyan, kBrown)};
inline constexpr WindowColours kViewMenu{on(kYellow, kBlue), on(kLightGreen, kBlue)};
inline constexpr WindowColours kTable{on(kWhite, kBlue), on(kLightGreen, kBlue)};
inline constexpr WindowColours kDialog{on(kYellow, kCyan), on(kDarkGrey, kLightGrey)};
// The question of ask_continue and the student-base window.
inline constexpr WindowColours kQuestion{on(kLightCyan, kGreen), on(kDarkGrey, kLightGrey)};
// Errors, input errors and the reminder to save.
inline constexpr WindowColours kError{on(kLightGreen, kRed), on(kWhite, kRed)};
inline constexpr WindowColours kDone{on(kLightCyan, kBlue), on(kLightGreen, kMagenta)};
}  // namespace colours

// Everything Console::open_window needs: the number (1..127; it only identifies the window
// and may repeat among open windows), colours, title (CP866, centred in the top border) and
// rectangle.
struct WindowSpec {
  int number;
  WindowColours colours;
  std::string_view title;
  Rect rect;
};

// The interior of `window`: inside its frame, when it has one.
constexpr Rect interior_of(const WindowSpec& window) {
  const int border = window.colours.frame != 0 ? 1 : 0;
  const Rect& r = window.rect;
  return {r.row + border, r.col + border, r.height - 2 * border, r.width - 2 * border};
}

}  // namespace applicants
