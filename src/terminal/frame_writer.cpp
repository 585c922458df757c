#include "terminal/frame_writer.hpp"

#include <cstring>
#include <string_view>

#include "terminal/decimal.hpp"
#include "text/cp866.hpp"
#include "text/utf8.hpp"

namespace applicants {
namespace {

// The standard VGA text palette, by PC colour index.
struct Rgb {
  int r, g, b;
};
constexpr std::array<Rgb, 16> kVga = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The PC orders its colours blue-green-red from bit 0, ANSI red-green-blue.
constexpr int ansi_index(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

constexpr int luminance(int pc) { return 299 * kVga[pc].r + 587 * kVga[pc].g + 114 * kVga[pc].b; }

// Each byte's glyph as UTF-8, worked out once.
struct Glyph {
  char bytes[4];
  std::uint8_t size;
  bool blank;  // shows no ink: only its background matters
};

constexpr Glyph encode_glyph(char32_t cp) {
  Glyph g{{0, 0, 0, 0}, 0, cp == U' ' || cp == U'\u00A0'};
  g.size = static_cast<std::uint8_t>(encode_utf8(cp, g.bytes));
  return g;
}

constexpr std::array<Glyph, 256> make_glyphs() {
  std::array<Glyph, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) table[i] = encode_glyph(cp866::kGlyphs[i]);
  return table;
}

constexpr std::array<Glyph, 256> kGlyphTable = make_glyphs();

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

ColorMode choose_color_mode(const char* colors_override, const char* no_color,
                            const char* colorterm, const char* term) {
  if (colors_override != nullptr) {
    const std::string_view v = colors_override;
    if (v == "truecolor" || v == "24bit") return ColorMode::kTrueColor;
    if (v == "16") return ColorMode::k16;
    if (v == "8") return ColorMode::k8;
    if (v == "none") return ColorMode::kNone;
  }
  if (no_color != nullptr && no_color[0] != '\0') return ColorMode::kNone;
  if (colorterm != nullptr) {
    const std::string_view v = colorterm;
    if (v == "truecolor" || v == "24bit") return ColorMode::kTrueColor;
  }
  const std::string_view t = term != nullptr ? term : "";
  if (t == "dumb") return ColorMode::kNone;
  if (ends_with(t, "-direct")) return ColorMode::kTrueColor;
  if (t.find("256color") != std::string_view::npos || t.find("88color") != std::string_view::npos ||
      t.find("16color") != std::string_view::npos) {
    return ColorMode::k16;
  }
  // Terminals that have had the bright colours (SGR 90-97) for a long time. The Linux
  // console is left to 8 colours: it shows bold as bright, on every kernel.
  static constexpr std::string_view kBright[] = {
      "xterm", "screen", "tmux",    "rxvt", "putty",   "konsole", "gnome",  "alacritty",  "kitty",
      "foot",  "st-",    "wezterm", "vte",  "contour", "iterm",   "mintty", "ms-terminal"};
  for (const auto prefix : kBright) {
    if (starts_with(t, prefix)) return ColorMode::k16;
  }
  if (t == "st") return ColorMode::k16;
  return ColorMode::k8;
}

ColorMode color_mode_from_environment(const std::function<const char*(const char*)>& getenv) {
  const char* colors = getenv("APPLICANTS_COLORS");
  if (colors == nullptr) colors = getenv("ABITUR_COLORS");
  return choose_color_mode(colors, getenv("NO_COLOR"), getenv("COLORTERM"), getenv("TERM"));
}

FrameWriter::FrameWriter(ColorMode mode) : mode_(mode) {
  for (int a = 0; a < 256; ++a)
    pens_[static_cast<std::size_t>(a)] = pen_for(static_cast<std::uint8_t>(a));
}

FrameWriter::Pen FrameWriter::pen_for(std::uint8_t attr) const {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;  // bit 7 is blink, which the system never sets
  switch (mode_) {
    case ColorMode::kTrueColor:
    case ColorMode::k16: return {fg, bg, 0, 0};
    case ColorMode::k8: return {fg & 7, bg, fg >= 8 ? 1 : 0, 0};
    case ColorMode::kNone: break;
  }
  // Without colours the screen keeps its light-on-dark look; where the background is the
  // lighter colour (highlights, shadows) the cell is reversed, and bright text is bold.
  const bool reverse = luminance(bg) > luminance(fg);
  return {0, 0, !reverse && fg >= 8 ? 1 : 0, reverse ? 1 : 0};
}

void FrameWriter::set_pen(std::string& out, const Pen& want, bool blank) {
  const bool colours = mode_ != ColorMode::kNone;
  const bool fg = colours && !blank && pen_.fg != want.fg;
  const bool bg = colours && pen_.bg != want.bg;
  const bool bold = !blank && pen_.bold != want.bold;
  const bool reverse = pen_.reverse != want.reverse;
  if (!fg && !bg && !bold && !reverse) return;
  out += "\x1b[";
  bool first = true;
  auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (bold) {
    sep();
    out += want.bold ? "1" : "22";
    pen_.bold = want.bold;
  }
  if (reverse) {
    sep();
    out += want.reverse ? "7" : "27";
    pen_.reverse = want.reverse;
  }
  auto colour = [&](int pc, bool foreground) {
    sep();
    if (mode_ == ColorMode::kTrueColor) {
      out += foreground ? "38;2;" : "48;2;";
      const Rgb& c = kVga[static_cast<std::size_t>(pc)];
      append_decimal(out, c.r);
      out += ';';
      append_decimal(out, c.g);
      out += ';';
      append_decimal(out, c.b);
    } else if (foreground) {
      append_decimal(out, (pc >= 8 ? 90 : 30) + ansi_index(pc & 7));
    } else {
      append_decimal(out, 40 + ansi_index(pc));
    }
  };
  if (fg) {
    colour(want.fg, true);
    pen_.fg = want.fg;
  }
  if (bg) {
    colour(want.bg, false);
    pen_.bg = want.bg;
  }
  out += 'm';
}

// Only escape sequences move the cursor: CR, LF and BS would save a byte here and there,
// but then the output could not be checked for control bytes so simply.
std::string FrameWriter::cheapest_move(int row, int col) const {
  // Absolute (CUP): always possible.
  std::string best = "\x1b[";
  if (row != 0 || col != 0) {
    append_decimal(best, row + 1);
    if (col != 0) {
      best += ';';
      append_decimal(best, col + 1);
    }
  }
  best += 'H';
  if (row_ < 0) return best;
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  auto csi = [](int n, char final_byte) {
    std::string s = "\x1b[";
    if (n != 1) append_decimal(s, n);
    return s + final_byte;
  };
  // From a known row; the column may be unknown after the last column was written.
  if (row == row_) consider(csi(col + 1, 'G'));                // CHA
  if (col == 0 && row > row_) consider(csi(row - row_, 'E'));  // CNL
  if (col_ < 0) return best;
  if (row == row_ && col > col_) consider(csi(col - col_, 'C'));  // CUF
  if (row == row_ && col < col_) consider(csi(col_ - col, 'D'));  // CUB
  if (col == col_ && row > row_) consider(csi(row - row_, 'B'));  // CUD
  if (col == col_ && row < row_) consider(csi(row_ - row, 'A'));  // CUU
  return best;
}

void FrameWriter::move_to(std::string& out, const Screen& screen, int row, int col) {
  if (row == row_ && col == col_) return;
  const std::string move = cheapest_move(row, col);
  // Rewriting the unchanged cells in between can be cheaper than a move, when they need
  // no colour change.
  if (row == row_ && col_ >= 0 && col > col_) {
    std::size_t cost = 0;
    bool possible = true;
    for (int c = col_; c < col && possible; ++c) {
      const Cell cell = screen.at(row, c);
      const Glyph& g = kGlyphTable[cell.ch];
      const Pen& want = pens_[cell.attr];
      const bool colours = mode_ != ColorMode::kNone;
      possible = !(colours && pen_.bg != want.bg) && pen_.reverse == want.reverse &&
                 (g.blank || ((!colours || pen_.fg == want.fg) && pen_.bold == want.bold));
      cost += g.size;
      if (cost > move.size()) possible = false;
    }
    if (possible) {
      for (int c = col_; c < col; ++c) {
        const Glyph& g = kGlyphTable[screen.at(row, c).ch];
        out.append(g.bytes, g.size);
      }
      col_ = col;
      return;
    }
  }
  out += move;
  row_ = row;
  col_ = col;
}

std::string FrameWriter::frame(const Screen& screen, std::optional<Position> cursor) {
  std::string out;
  frame_into(out, screen, cursor);
  return out;
}

void FrameWriter::start_full_frame(std::string& out) {
  // Default colours before clearing, so a larger terminal's margin is plain.
  out += "\x1b[0m\x1b[2J";
  pen_ = Pen{-1, -1, 0, 0};
  row_ = col_ = -1;
  cursor_known_ = false;
}

bool FrameWriter::looks_unchanged(Cell now, int row, int col) const {
  // The same glyph, and the same colours where they show (a blank shows only its
  // background).
  const Cell old = last_.at(row, col);
  const Glyph& g = kGlyphTable[now.ch];
  const Pen& had = pens_[old.attr];
  const Pen& want = pens_[now.attr];
  const bool same_glyph = std::memcmp(kGlyphTable[old.ch].bytes, g.bytes, 4) == 0;
  const bool same_look = g.blank ? had.bg == want.bg && had.reverse == want.reverse : had == want;
  return same_glyph && same_look;
}

void FrameWriter::place_cursor(std::string& out, const Screen& screen,
                               std::optional<Position> cursor) {
  if (cursor) {
    move_to(out, screen, cursor->row, cursor->col);
    if (!cursor_known_ || !cursor_visible_) out += "\x1b[?25h";
    cursor_visible_ = true;
  } else {
    if (!cursor_known_ || cursor_visible_) out += "\x1b[?25l";
    cursor_visible_ = false;
  }
  cursor_known_ = true;
}

void FrameWriter::frame_into(std::string& out, const Screen& screen,
                             std::optional<Position> cursor) {
  const bool full = full_;
  if (full) start_full_frame(out);
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell cell = screen.at(r, c);
      if (!full && looks_unchanged(cell, r, c)) continue;
      const Glyph& g = kGlyphTable[cell.ch];
      move_to(out, screen, r, c);
      set_pen(out, pens_[cell.attr], g.blank);
      out.append(g.bytes, g.size);
      // With autowrap off the cursor stays in the last column of an 80-column terminal but
      // moves on in a wider one: its column is then unknown.
      col_ = c + 1 < kScreenCols ? c + 1 : -1;
    }
  }
  place_cursor(out, screen, cursor);
  last_ = screen;
  full_ = false;
}

std::string too_small_notice(int rows, int cols) {
  std::string out = "\x1b[0m\x1b[2J\x1b[?25l";
  std::string size;
  append_decimal(size, cols < 0 ? 0 : cols);
  size += 'x';
  append_decimal(size, rows < 0 ? 0 : rows);
  const std::string lines[] = {
      "Увеличьте окно терминала до 80x25",
      "Please enlarge the terminal to 80x25",
      "Сейчас / now: " + size,
  };
  int row = 0;
  for (const auto& line : lines) {
    if (row >= rows) break;
    out += "\x1b[";
    append_decimal(out, row + 1);
    out += 'H';
    // Cut to the width, counting characters, not bytes.
    int shown = 0;
    for (std::size_t i = 0; i < line.size() && shown < cols; ++shown) {
      const std::size_t len = first_utf8_char(std::string_view(line).substr(i)).size;
      out.append(line, i, len);
      i += len;
    }
    ++row;
  }
  return out;
}

}  // namespace applicants
