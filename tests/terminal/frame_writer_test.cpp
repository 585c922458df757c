/*
 * Checks the bytes FrameWriter produces in two ways. The first plays them into MiniTerminal, a
 * small terminal model, and compares the resulting grid, pen and cursor with the Screen that was
 * asked for; the second compares short updates byte for byte, which pins how little is written. A
 * writer remembers what it last drew, so the order of frame() calls within a test matters, and a
 * terminal model has to receive each frame its writer makes. The last tests cover the choice of
 * colour mode from environment values and the notice for a terminal that is too small.
 */
#include "terminal/frame_writer.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "support/scripted_terminal.hpp"
#include "text/cp866.hpp"
#include "text/utf8.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;

// A small terminal that understands exactly the sequences a frame may hold, so a frame's
// effect can be checked cell by cell. Anything else in the output is an error.
class MiniTerminal {
 public:
  // The state that SGR sequences build up. put() copies it whole into the cell, so a later colour
  // change does not touch glyphs already drawn.
  struct Pen {
    int fg = -1;  // -1 default; 0..15 ANSI; 0x1000000 | RGB for 24-bit
    int bg = -1;
    bool bold = false;
    bool reverse = false;
  };
  struct Cell {
    // Starting as '?' and not as a blank makes a cell the writer wrongly skipped show up as a
    // glyph fault, since most of a screen is blank.
    char32_t glyph = U'?';  // never written yet
    Pen pen;
  };

  explicit MiniTerminal(int cols = kScreenCols)
      : cols_(cols), grid_(kScreenRows, std::vector<Cell>(static_cast<std::size_t>(cols))) {}

  // Returns an empty string, or what went wrong.
  std::string apply(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      // Without the unsigned cast, a UTF-8 byte such as 0xD0 would be negative where char is
      // signed and would pass for a control byte below 0x20.
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        std::string error = escape(bytes, i);
        if (!error.empty()) return error;
      } else if (b < 0x20 || b == 0x7F) {
        return "control byte " + std::to_string(b);
      } else {
        // Decoding advances a copy, so `i` moves on only once the character has proved well
        // formed.
        std::size_t pos = i;
        const auto cp = next_utf8_char(bytes, pos);
        if (!cp) return "malformed UTF-8";
        put(*cp);
        i = pos;
      }
    }
    return {};
  }

  const Cell& at(int row, int col) const {
    return grid_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
  }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  // The CSI sequence at `i`, applied; `i` then stands after it. Empty, or what went wrong.
  std::string escape(std::string_view bytes, std::size_t& i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return "ESC without [";
    std::size_t j = i + 2;
    const bool priv = j < bytes.size() && bytes[j] == '?';
    if (priv) ++j;
    const std::size_t params_start = j;
    while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
    // The string ended before a final byte. Each frame has to be complete in itself, so a sequence
    // split between two frames counts as an error here.
    if (j >= bytes.size()) return "unfinished sequence";
    std::string error = sequence(priv, bytes.substr(params_start, j - params_start), bytes[j]);
    i = j + 1;
    return error;
  }

  // Splits the parameters at semicolons, with -1 for an empty one: "6;11" gives {6, 11}, "" gives
  // {-1}. There is thus at least one element, and the callers choose their own default for -1.
  static std::vector<int> numbers(std::string_view params) {
    std::vector<int> out;
    int v = -1;
    for (const char c : params) {
      if (c == ';') {
        out.push_back(v);
        v = -1;
      } else {
        v = (v < 0 ? 0 : v * 10) + (c - '0');
      }
    }
    out.push_back(v);
    return out;
  }

  std::string sequence(bool priv, std::string_view params, char final_byte) {
    const std::vector<int> p = numbers(params);
    // For cursor moves a parameter that is absent, empty or 0 means 1. So ESC [ H goes to row 0,
    // column 0, and ESC [ 8 H to row 7, column 0, after the change from 1-based to 0-based.
    auto n = [&](std::size_t i) { return i < p.size() && p[i] > 0 ? p[i] : 1; };
    if (priv) {
      if (params != "25" || (final_byte != 'h' && final_byte != 'l')) return "private mode";
      cursor_visible_ = final_byte == 'h';
      return {};
    }
    switch (final_byte) {
      case 'H':
        row_ = n(0) - 1;
        col_ = n(1) - 1;
        break;
      case 'G': col_ = n(0) - 1; break;
      case 'E':
        row_ += n(0);
        col_ = 0;
        break;
      case 'C': col_ += n(0); break;
      case 'D': col_ -= n(0); break;
      case 'B': row_ += n(0); break;
      case 'A': row_ -= n(0); break;
      case 'J':
        // Erasing fills with the pen's current background and leaves the cursor where it is, so a
        // colour still set from before would spread over the whole grid.
        if (params != "2") return "erase other than 2J";
        for (auto& line : grid_)
          for (auto& cell : line) cell = Cell{U' ', Pen{-1, pen_.bg, false, false}};
        break;
      case 'm': return sgr(p);
      default: return std::string("sequence ending in ") + final_byte;
    }
    // Checked after the move rather than clamped as a real terminal would do: a move that
    // overshoots is reported, and put() can index the grid without a check of its own.
    if (row_ < 0 || row_ >= kScreenRows || col_ < 0 || col_ >= cols_) return "cursor outside";
    return {};
  }

  // Applies the codes from left to right, so one sequence may set several things: 93;44 gives
  // foreground 11 (93 - 90 + 8) and background 4. An empty parameter counts as 0 and resets the
  // pen.
  std::string sgr(const std::vector<int>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      const int v = p[i] < 0 ? 0 : p[i];
      if (v == 0)
        pen_ = Pen{};
      else if (v == 1)
        pen_.bold = true;
      else if (v == 22)
        pen_.bold = false;
      else if (v == 7)
        pen_.reverse = true;
      else if (v == 27)
        pen_.reverse = false;
      else if (v >= 30 && v <= 37)
        pen_.fg = v - 30;
      else if (v >= 90 && v <= 97)
        pen_.fg = v - 90 + 8;
      else if (v >= 40 && v <= 47)
        pen_.bg = v - 40;
      else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        (v == 38 ? pen_.fg : pen_.bg) = 0x1000000 | (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
        // Skips the 2 and the three colour components; the loop's own step passes the 38 or 48.
        // Otherwise the components would be read as codes, and a 7 among them would reverse the
        // text.
        i += 4;
      } else {
        return "SGR " + std::to_string(v);
      }
    }
    return {};
  }

  // After the last column the cursor stays on it, so a second glyph without a move overwrites the
  // first. A writer that counted on wrapping to the next row would fail the comparison.
  void put(char32_t cp) {
    grid_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = Cell{cp, pen_};
    if (col_ + 1 < cols_) ++col_;  // no autowrap
  }

  int cols_;
  std::vector<std::vector<Cell>> grid_;
  int row_ = 0;
  int col_ = 0;
  // Starts visible, so a first frame that wants no cursor has to hide it explicitly.
  bool cursor_visible_ = true;
  Pen pen_;
};

// Indexed by the PC colour number, not the ANSI one; each value is 0xRRGGBB, as sgr() assembles it
// from a 24-bit sequence.
constexpr int kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                          0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// PC colours keep blue in bit 0 and red in bit 2, ANSI the other way round, so the two bits swap
// while green and brightness stay. PC 1 becomes 4, 6 becomes 3, and 10 stays 10.
int ansi(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

// The terminal colour a PC colour must show as in `mode` (none: not used).
int expected_colour(int pc, ColorMode mode) {
  if (mode == ColorMode::kTrueColor) return 0x1000000 | kVga[pc];
  // Eight colours have no bright half, so the brightness bit is dropped here and cell_fault()
  // looks for it as bold: 10 becomes 2.
  if (mode == ColorMode::k8) return ansi(pc & 7);
  return ansi(pc);
}

// Checks that the terminal shows `screen`: every glyph, the background everywhere, the
// foreground (and bold for bright in 8 colours) where there is ink.
// What is wrong with the cell the terminal shows for `want` in `mode`, or null.
const char* cell_fault(const MiniTerminal::Cell& got, const Cell& want, ColorMode mode) {
  const char32_t glyph = cp866::kGlyphs[want.ch];
  if (got.glyph != glyph) return "glyph";
  // Only the absence of colour is checked in this mode. Bold and reverse, which stand in for
  // colours, are pinned in ColoursInEachMode.
  if (mode == ColorMode::kNone) {
    return got.pen.fg != -1 || got.pen.bg != -1 ? "colour without colours" : nullptr;
  }
  // Just three bits of background count. Bit 7 of the attribute is ignored, so 0x9A must show the
  // same background as 0x1A.
  if (got.pen.bg != expected_colour((want.attr >> 4) & 7, mode)) return "background";
  // A blank shows no ink, so the writer may leave any foreground or bold on it. This has to come
  // after the background check, which applies to blanks too.
  if (glyph == U' ' || glyph == U'\u00A0') return nullptr;
  const int fg = want.attr & 0x0F;
  if (got.pen.fg != expected_colour(fg, mode)) return "foreground";
  if (mode == ColorMode::k8 && got.pen.bold != (fg >= 8)) return "bold";
  return nullptr;
}

::testing::AssertionResult shows(const MiniTerminal& t, const Screen& screen,
                                 std::optional<Position> cursor, ColorMode mode) {
  // Stops at the first wrong cell, whose byte and attribute go into the message. Columns beyond
  // kScreenCols of a wider terminal are not looked at here.
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell want = screen.at(r, c);
      if (const char* what = cell_fault(t.at(r, c), want, mode)) {
        return ::testing::AssertionFailure()
               << what << " at row " << r << ", column " << c << " (byte " << int(want.ch)
               << ", attribute " << int(want.attr) << ")";
      }
    }
  }
  if (t.cursor_visible() != cursor.has_value()) {
    return ::testing::AssertionFailure() << "cursor visibility";
  }
  // The position matters only while the cursor is shown; a hidden one may rest wherever the
  // drawing ended.
  if (cursor && (t.row() != cursor->row || t.col() != cursor->col)) {
    return ::testing::AssertionFailure() << "cursor at " << t.row() << "," << t.col();
  }
  return ::testing::AssertionSuccess();
}

// One step of a sequence: the screen to show and where the cursor goes, or no position for a
// hidden cursor. The tests pick steps by index, so the order in program_frames() is part of what
// they rely on.
struct Frame {
  const char* name;
  Screen screen;
  std::optional<Position> cursor;
};

// Screens as the program draws them: the main window and menu, a message window over it,
// every byte in every attribute, and back.
std::vector<Frame> program_frames() {
  ScriptedTerminal term;
  Console console(term);
  std::vector<Frame> frames;
  frames.push_back({"blank start", console.screen(), std::nullopt});
  console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
  console.set_cursor(7, 0);
  console.write_text("                       0 - О системе...  "_cp866);
  console.new_line();
  console.write_text("                       =>"_cp866);
  frames.push_back({"main menu", console.screen(), Position{9, 26}});
  console.write_text("8"_cp866);
  frames.push_back({"one character typed", console.screen(), Position{9, 27}});
  console.open_window({16, {0x4A, 0x4F}, "ОШИБКА ВВОДА"_cp866, {6, 18, 8, 40}});
  console.write_text("        Нажмите на любую клавишу"_cp866);
  frames.push_back({"message window", console.screen(), std::nullopt});
  console.remove_window();
  frames.push_back({"window removed", console.screen(), Position{9, 27}});
  Screen all = console.screen();
  // Lays the 256 values out in two blocks of four rows by 64 columns; 65 lands at row 3, column 9.
  // In each block both the byte and the attribute run through all 256 values, since XOR with a
  // constant maps no two to the same one, and the second block pairs them differently.
  for (int i = 0; i < 256; ++i) {
    all.at(2 + i / 64, 8 + i % 64) =
        Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i ^ 0x5A)};
    all.at(20 + i / 64, 8 + i % 64) =
        Cell{static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i)};
  }
  frames.push_back({"every byte in every attribute", all, Position{24, 79}});
  // The cells are unchanged and the cursor jumps from the last cell to the first, so this step
  // exercises a cursor move with nothing to draw.
  frames.push_back({"the same again", all, Position{0, 0}});
  frames.push_back({"back to the menu", console.screen(), std::nullopt});
  return frames;
}

constexpr ColorMode kModes[] = {ColorMode::kTrueColor, ColorMode::k16, ColorMode::k8,
                                ColorMode::kNone};

TEST(FrameWriter, EveryFrameLeavesTheTerminalShowingItsScreen) {
  const auto frames = program_frames();
  for (const ColorMode mode : kModes) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
    FrameWriter writer(mode);
    MiniTerminal term;
    for (const auto& f : frames) {
      SCOPED_TRACE(f.name);
      // An assertion that ends the test, as the later frames are differences from this one: once a
      // frame fails to apply, the comparisons after it mean nothing.
      ASSERT_EQ(term.apply(writer.frame(f.screen, f.cursor)), "");
      EXPECT_TRUE(shows(term, f.screen, f.cursor, mode));
    }
    // After invalidate() everything is drawn again over whatever the terminal shows.
    MiniTerminal fresh;
    writer.invalidate();
    const std::string full = writer.frame(frames[1].screen, frames[1].cursor);
    // Both sequences take four bytes. The pen is reset before erasing, so the erase does not fill
    // the terminal with a leftover background.
    EXPECT_EQ(full.substr(0, 8), "\x1b[0m\x1b[2J");
    ASSERT_EQ(fresh.apply(full), "");
    EXPECT_TRUE(shows(fresh, frames[1].screen, frames[1].cursor, mode));
  }
}

TEST(FrameWriter, AWiderTerminalGetsTheScreenAtTheTopLeft) {
  const auto frames = program_frames();
  FrameWriter writer(ColorMode::k16);
  MiniTerminal term(120);
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(term.apply(writer.frame(f.screen, f.cursor)), "");
    EXPECT_TRUE(shows(term, f.screen, f.cursor, ColorMode::k16));
    // Column 80 is the first one outside the screen. It must be blank from the erase, neither
    // unwritten nor reached by a glyph of the screen.
    EXPECT_EQ(term.at(0, 80).glyph, U' ');
  }
}

TEST(FrameWriter, NoByteOfTheScreenReachesTheTerminalAsAControlCode) {
  Screen screen;
  // The 256 bytes fill rows 0 to 2 and the first 16 cells of row 3, which is where the positions
  // below come from: 0x7F is 127, so row 1, column 47.
  for (int i = 0; i < 256; ++i)
    screen.at(i / 80, i % 80) = Cell{static_cast<std::uint8_t>(i), 0x1F};
  for (const ColorMode mode : kModes) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
    const std::string out = FrameWriter(mode).frame(screen, Position{3, 3});
    // Every C0 byte starts an ESC [ sequence (MiniTerminal rejects any other), and the
    // glyphs come out of the table: 0x00 a blank, 0x01 ☺, 0x1B ←, 0x7F ⌂, 0xFF a no-break space.
    MiniTerminal term;
    ASSERT_EQ(term.apply(out), "");
    EXPECT_EQ(term.at(0, 0).glyph, U' ');
    EXPECT_EQ(term.at(0, 1).glyph, U'☺');
    EXPECT_EQ(term.at(0, 0x1B).glyph, U'←');
    EXPECT_EQ(term.at(1, 0x7F - 80).glyph, U'⌂');
    EXPECT_EQ(term.at(3, 0xFF - 240).glyph, U'\u00A0');
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto b = static_cast<unsigned char>(out[i]);
      if (b < 0x20 || b == 0x7F) {
        ASSERT_EQ(b, 0x1B) << "at byte " << i;
        // Reading one past an ESC at the very end is allowed: std::string gives a null character
        // there, and the comparison fails as it should.
        ASSERT_EQ(out[i + 1], '[') << "at byte " << i;
      }
    }
  }
}

TEST(FrameWriter, OnlyWhatChangedIsWritten) {
  Screen screen;
  FrameWriter writer(ColorMode::k16);
  // Draws everything once so that the calls below yield differences only. Each expectation then
  // depends on the cursor and colours the call before it left behind.
  writer.frame(screen, std::nullopt);
  EXPECT_EQ(writer.frame(screen, std::nullopt), "") << "nothing changed";

  screen.at(5, 10) = Cell{'A', 0x07};
  // The blanks before needed only a background, so the foreground is set with the letter.
  EXPECT_EQ(writer.frame(screen, std::nullopt), "\x1b[6;11H\x1b[37mA");
  screen.at(5, 11) = Cell{'B', 0x07};
  EXPECT_EQ(writer.frame(screen, std::nullopt), "B") << "the cursor is already there";
  // The cursor stands at column 12 after the B. Two blanks reach column 14 in two bytes, where ESC
  // [ 2 C would take four; they also match what those cells already show.
  screen.at(5, 14) = Cell{'C', 0x07};
  EXPECT_EQ(writer.frame(screen, std::nullopt), "  C") << "two blanks are cheaper than a move";
  screen.at(5, 30) = Cell{'D', 0x07};
  EXPECT_EQ(writer.frame(screen, std::nullopt), "\x1b[31GD");
  // Attribute 0x1E is yellow 14 on blue 1, in ANSI terms 11 and 4, hence 93;44. The column is left
  // out of the move because it defaults to 1.
  screen.at(7, 0) = Cell{'E', 0x1E};
  EXPECT_EQ(writer.frame(screen, std::nullopt), "\x1b[8H\x1b[93;44mE");
  // The same cell in a new foreground: the cursor only returns to the start of its row, and the
  // background, being unchanged, is not sent again.
  screen.at(7, 0) = Cell{'E', 0x1A};
  EXPECT_EQ(writer.frame(screen, std::nullopt), "\x1b[G\x1b[92mE");
  screen.at(8, 0) = Cell{'F', 0x1A};
  EXPECT_EQ(writer.frame(screen, std::nullopt), "\x1b[EF");
  // A blank in another foreground looks the same: nothing to write.
  screen.at(9, 9) = Cell{' ', 0x0C};
  EXPECT_EQ(writer.frame(screen, std::nullopt), "");
  // 0x00 shows as a blank too.
  screen.at(9, 9) = Cell{0x00, 0x07};
  EXPECT_EQ(writer.frame(screen, std::nullopt), "");
}

TEST(FrameWriter, TheCursorIsShownMovedAndHiddenOnlyWhenItChanges) {
  Screen screen;
  FrameWriter writer(ColorMode::k16);
  const std::string first = writer.frame(screen, Position{3, 4});
  // The move and the show sequence take six bytes each. Showing comes last, so the cursor does not
  // appear before it has reached its place.
  EXPECT_EQ(first.substr(first.size() - 12), "\x1b[4;5H\x1b[?25h");
  EXPECT_EQ(writer.frame(screen, Position{3, 4}), "");
  EXPECT_EQ(writer.frame(screen, Position{3, 9}), "\x1b[5C");
  EXPECT_EQ(writer.frame(screen, std::nullopt), "\x1b[?25l");
  EXPECT_EQ(writer.frame(screen, std::nullopt), "");
  // Hiding did not move the cursor, so showing it at the same position needs no move.
  EXPECT_EQ(writer.frame(screen, Position{3, 9}), "\x1b[?25h");
}

TEST(FrameWriter, ATypedCharacterIsItsGlyphWithAtMostAColourChange) {
  const auto frames = program_frames();
  Screen next = frames[2].screen;
  // The cell after the typed 8, in the same attribute 0x1A as the window's text, so neither a move
  // nor a colour change is due.
  next.at(9, 27) = Cell{'9', 0x1A};
  for (const ColorMode mode : kModes) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
    FrameWriter writer(mode);
    writer.frame(frames[1].screen, frames[1].cursor);
    // The last cell drawn was the frame's: the first character sets the text colours.
    const std::string first = writer.frame(frames[2].screen, frames[2].cursor);
    // The longest colour change for 0x1A, in 24-bit colour, takes 30 bytes, and the glyph adds
    // one.
    EXPECT_LE(first.size(), 32u);
    EXPECT_EQ(first.back(), '8');
    EXPECT_EQ(first.find('H'), std::string::npos) << "no cursor move";
    EXPECT_EQ(writer.frame(next, Position{9, 28}), "9");
  }
}

TEST(FrameWriter, ColoursInEachMode) {
  struct Case {
    ColorMode mode;
    std::uint8_t attr;
    std::string sgr;
  };
  const Case cases[] = {
      {ColorMode::kTrueColor, 0x1A, "\x1b[38;2;85;255;85;48;2;0;0;170m"},
      {ColorMode::kTrueColor, 0x6B, "\x1b[38;2;85;255;255;48;2;170;85;0m"},
      {ColorMode::k16, 0x1A, "\x1b[92;44m"},  // PC blue 1 is ANSI 4, light green 10 is 92
      {ColorMode::k16, 0x4E, "\x1b[93;41m"},
      {ColorMode::k16, 0x30, "\x1b[30;46m"},
      {ColorMode::k8, 0x1A, "\x1b[1;32;44m"},
      {ColorMode::k8, 0x30, "\x1b[30;46m"},
      {ColorMode::kNone, 0x1A, "\x1b[1m"},  // bright text on a darker background: bold
      {ColorMode::kNone, 0x30, "\x1b[7m"},  // a lighter background: reversed
      {ColorMode::kNone, 0x78, "\x1b[7m"},
      {ColorMode::kNone, 0x07, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.mode)) + " attribute " +
                 std::to_string(c.attr));
    Screen screen;
    // With one attribute throughout, the colours are set before the first X and not again before
    // the second, which the XX below confirms.
    for (int r = 0; r < kScreenRows; ++r) {
      for (int col = 0; col < kScreenCols; ++col) screen.at(r, col) = Cell{'X', c.attr};
    }
    const std::string out = FrameWriter(c.mode).frame(screen, std::nullopt);
    // The 13 is the reset, the erase and the home move (4 + 4 + 3 bytes) plus the two letters; the
    // expected colour sequence adds its own length.
    EXPECT_EQ(out.substr(0, 13 + c.sgr.size()), "\x1b[0m\x1b[2J\x1b[H" + c.sgr + "XX");
  }
}

TEST(FrameWriter, ColourModeFromTheEnvironment) {
  struct Case {
    const char* abitur_colors;
    const char* no_color;
    const char* colorterm;
    const char* term;
    ColorMode mode;
  };
  // The rows show the precedence: a valid override beats NO_COLOR, an unknown one is passed over,
  // NO_COLOR counts only when not empty, then COLORTERM decides, and the terminal's name comes
  // last. A null pointer stands for an unset variable.
  const Case cases[] = {
      {"16", "1", "truecolor", "xterm", ColorMode::k16},
      {"8", nullptr, "truecolor", "xterm", ColorMode::k8},
      {"none", nullptr, "truecolor", "xterm", ColorMode::kNone},
      {"truecolor", nullptr, nullptr, "vt100", ColorMode::kTrueColor},
      {"bogus", nullptr, nullptr, "xterm-256color", ColorMode::k16},
      {nullptr, "1", "truecolor", "xterm", ColorMode::kNone},
      {nullptr, "", "truecolor", "xterm", ColorMode::kTrueColor},
      {nullptr, nullptr, "24bit", "linux", ColorMode::kTrueColor},
      {nullptr, nullptr, nullptr, "xterm-256color", ColorMode::k16},
      {nullptr, nullptr, nullptr, "tmux-256color", ColorMode::k16},
      {nullptr, nullptr, nullptr, "screen", ColorMode::k16},
      {nullptr, nullptr, nullptr, "linux", ColorMode::k8},
      {nullptr, nullptr, nullptr, "xterm-direct", ColorMode::kTrueColor},
      {nullptr, nullptr, nullptr, "vt100", ColorMode::k8},
      {nullptr, nullptr, nullptr, nullptr, ColorMode::k8},
      {nullptr, nullptr, nullptr, "dumb", ColorMode::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.abitur_colors ? c.abitur_colors : "-") + " " +
                 (c.no_color ? c.no_color : "-") + " " + (c.colorterm ? c.colorterm : "-") + " " +
                 (c.term ? c.term : "-"));
    EXPECT_EQ(choose_color_mode(c.abitur_colors, c.no_color, c.colorterm, c.term), c.mode);
  }
}

TEST(FrameWriter, TheColourOverrideIsApplicantsColorsOrItsOldName) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    ColorMode mode;
  };
  const Case cases[] = {
      {{{"TERM", "xterm"}}, ColorMode::k16},
      {{{"TERM", "xterm"}, {"APPLICANTS_COLORS", "8"}}, ColorMode::k8},
      {{{"TERM", "xterm"}, {"ABITUR_COLORS", "none"}}, ColorMode::kNone},
      {{{"TERM", "xterm"}, {"APPLICANTS_COLORS", "16"}, {"ABITUR_COLORS", "none"}}, ColorMode::k16},
      // Set, the new name decides alone, also when it names no mode.
      {{{"TERM", "xterm"}, {"APPLICANTS_COLORS", "bogus"}, {"ABITUR_COLORS", "none"}},
       ColorMode::k16},
      {{{"TERM", "xterm"}, {"NO_COLOR", "1"}}, ColorMode::kNone},
      {{{"TERM", "xterm"}, {"COLORTERM", "truecolor"}}, ColorMode::kTrueColor},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& [name, value] : c.env) trace.append(name).append("=").append(value) += ' ';
    SCOPED_TRACE(trace);
    // Stands in for the process environment, which stays untouched. The pointer returned belongs
    // to the string in the case's map, which outlives the call; an unset name gives null.
    const auto getenv = [&c](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(color_mode_from_environment(getenv), c.mode);
  }
}

TEST(FrameWriter, TheTooSmallNoticeFitsTheTerminal) {
  // The arguments are rows, then columns, while the text names columns first: 24 and 80 appear as
  // 80x24, one row short of what is needed.
  const std::string notice = too_small_notice(24, 80);
  EXPECT_NE(notice.find("Увеличьте окно терминала до 80x25"), std::string::npos);
  EXPECT_NE(notice.find("Please enlarge the terminal to 80x25"), std::string::npos);
  EXPECT_NE(notice.find("80x24"), std::string::npos);
  MiniTerminal term;
  EXPECT_EQ(term.apply(notice), "");

  // Two rows of ten columns leave room for the first ten characters of each of two lines. The cut
  // counts characters and not bytes: the nine Cyrillic letters and the blank kept here take 19
  // bytes in UTF-8.
  const std::string narrow = too_small_notice(2, 10);
  EXPECT_NE(narrow.find("Увеличьте "), std::string::npos);
  EXPECT_EQ(narrow.find("окно"), std::string::npos);
  EXPECT_NE(narrow.find("Please enl"), std::string::npos);
  EXPECT_EQ(narrow.find("now"), std::string::npos) << "a third line on two rows";
}

}  // namespace
}  // namespace applicants
