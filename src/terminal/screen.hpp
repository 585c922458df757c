#pragma once
// The 80x25 text screen: a CP866 byte and a PC colour attribute per cell.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace applicants {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// Attribute of the screen before the program draws: light grey on black.
inline constexpr std::uint8_t kPlainAttr = 0x07;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kPlainAttr;
  friend bool operator==(Cell, Cell) = default;
};

// A row and column; relative to a window's interior or to the screen, as each use says.
struct Position {
  int row = 0;
  int col = 0;
  friend bool operator==(Position, Position) = default;
};

// Pure data: cells addressed by row and column. Rows are held through a map so that a
// full-width region scrolls by rotating row indices instead of copying its cells.
class Screen {
 public:
  Screen();

  // REQUIRES: 0 <= row < kScreenRows, 0 <= col < kScreenCols.
  Cell& at(int row, int col) { return cells_[row_map_[row]][col]; }
  const Cell& at(int row, int col) const { return cells_[row_map_[row]][col]; }

  // Moves rows top+1..bottom up by one and blanks row `bottom` with `attr` over all 80 columns.
  // Only valid where the whole width of those rows scrolls (the caller restores any border).
  void rotate_rows_up(int top, int bottom, Cell blank);

  // The row as UTF-8 glyphs, all 80 cells.
  std::string row_utf8(int row) const;
  // The whole screen, 25 UTF-8 lines joined by '\n'.
  std::string to_utf8() const;

  friend bool operator==(const Screen& a, const Screen& b);

 private:
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells_;
  // Logical row -> physical row of cells_; a permutation of 0..24.
  std::array<std::uint8_t, kScreenRows> row_map_;
};

// For GoogleTest failure messages.
void PrintTo(const Screen& screen, std::ostream* os);

}  // namespace applicants
