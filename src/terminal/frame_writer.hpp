#pragma once
// The bytes that make a terminal show a Screen: only the cells that changed since the last
// frame, with cursor moves and colour changes only where needed. Pure: it writes nothing,
// so frames can be tested and measured without a terminal.
//
// Every cell goes out as its CP866 glyph in UTF-8 (cp866::kGlyphs), so no byte of a screen
// ever reaches the terminal as a control code. Colours are the PC attribute's, in the
// terminal's colour mode.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/screen.hpp"

namespace applicants {

enum class ColorMode {
  kTrueColor,  // the exact VGA colours as 24-bit RGB
  k16,         // SGR 30-37 / 90-97 on 40-47
  k8,          // SGR 30-37 on 40-47, bright foregrounds as bold
  kNone,       // monochrome: bold for bright text, reverse where the background is lighter
};

// The colour mode for an environment; each argument is the variable's value or nullptr when
// unset. `colors_override` (truecolor, 16, 8, none) overrides; a non-empty NO_COLOR gives none;
// COLORTERM truecolor or 24bit gives truecolor; otherwise TERM decides: truecolor for the
// "-direct" entries, 16 for the terminals known to have bright colours, none for "dumb",
// 8 for the rest (the Linux console among them).
ColorMode choose_color_mode(const char* colors_override, const char* no_color,
                            const char* colorterm, const char* term);

// choose_color_mode() for the environment `getenv` reads (std::getenv, or a test's table),
// with APPLICANTS_COLORS as the override, or where that is unset the older name
// ABITUR_COLORS.
ColorMode color_mode_from_environment(const std::function<const char*(const char*)>& getenv);

class FrameWriter {
 public:
  // The terminal is taken to show nothing known yet: the first frame draws everything.
  explicit FrameWriter(ColorMode mode);

  // Returns the bytes that turn what the last frame left on the terminal into `screen`
  // with the text cursor at `cursor` (visible) or hidden (nullopt). The first frame, and
  // the first after invalidate(), resets the colours, clears the terminal and draws every
  // cell. Only rows 0..24 and columns 0..79 are drawn.
  std::string frame(const Screen& screen, std::optional<Position> cursor);
  // The same, appending to `out` (to reuse its buffer).
  void frame_into(std::string& out, const Screen& screen, std::optional<Position> cursor);

  // The terminal's contents, colours and cursor are unknown (resized, resumed after a stop,
  // something else drawn over them): the next frame draws everything.
  void invalidate() { full_ = true; }

 private:
  // What the terminal's drawing colours are, in the terms of the colour mode.
  struct Pen {
    int fg = -1;  // colour index as the mode uses it; -1 unknown
    int bg = -1;
    int bold = -1;  // 0, 1, or -1 unknown
    int reverse = -1;
    friend bool operator==(const Pen&, const Pen&) = default;
  };

  Pen pen_for(std::uint8_t attr) const;
  // Appends the SGR that changes pen_ to `want`; a blank cell only needs its background.
  void set_pen(std::string& out, const Pen& want, bool blank);
  // Appends the shortest move from the cursor's known place to (row, col).
  void move_to(std::string& out, const Screen& screen, int row, int col);
  // The shortest cursor movement from the known place to (row, col).
  std::string cheapest_move(int row, int col) const;
  // A frame drawn in full starts from a cleared terminal in the default colours.
  void start_full_frame(std::string& out);
  // Whether `now` at (row, col) looks as the last frame's cell there did.
  bool looks_unchanged(Cell now, int row, int col) const;
  // Moves the text cursor to `cursor` and shows it, or hides it (nullopt).
  void place_cursor(std::string& out, const Screen& screen, std::optional<Position> cursor);

  ColorMode mode_;
  bool full_ = true;
  Screen last_;
  std::array<Pen, 256> pens_;
  Pen pen_;
  // Where the terminal's cursor is; -1 unknown (after the last column, or at start).
  int row_ = -1;
  int col_ = -1;
  bool cursor_visible_ = false;
  bool cursor_known_ = false;  // whether cursor_visible_ is known
};

// The bytes of the notice shown instead of the screen while the terminal has fewer than 25
// rows or 80 columns: it clears the terminal and asks, in Russian and English, for 80x25,
// giving the present size; lines are cut to the terminal's width.
std::string too_small_notice(int rows, int cols);

}  // namespace applicants
