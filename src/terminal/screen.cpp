/*
 * Scrolls, compares and prints the cell grid; the reading code goes through at(), so its results
 * follow logical row order however the rows have been rotated.
 */
#include "terminal/screen.hpp"

#include <cstring>
#include <ostream>

#include "text/cp866.hpp"

namespace applicants {

Screen::Screen() {
  for (auto& row : cells_) row.fill(Cell{});
  for (int r = 0; r < kScreenRows; ++r) row_map_[r] = static_cast<std::uint8_t>(r);
}

void Screen::rotate_rows_up(int top, int bottom, Cell blank) {
  const std::uint8_t first = row_map_[top];
  // One byte per entry, so the row distance is the byte count; rows 1 to 3 mapped 1,2,3 become
  // 2,3,1, still a permutation.
  std::memmove(&row_map_[top], &row_map_[top + 1], static_cast<std::size_t>(bottom - top));
  row_map_[bottom] = first;
  Cell* const row = cells_[first].data();
  for (int c = 0; c < kScreenCols; ++c) row[c] = blank;
}

std::string Screen::row_utf8(int row) const {
  std::string out;
  // Control codes become visible symbols here, so a cell holding 0x0A cannot break the line.
  for (int c = 0; c < kScreenCols; ++c) cp866::append_utf8(out, cp866::kGlyphs[at(row, c).ch]);
  return out;
}

std::string Screen::to_utf8() const {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    if (r) out += '\n';
    out += row_utf8(r);
  }
  return out;
}

// Compares what is seen, not the row maps, which may differ after scrolling.
bool operator==(const Screen& a, const Screen& b) {
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      if (!(a.at(r, c) == b.at(r, c))) return false;
    }
  }
  return true;
}

void PrintTo(const Screen& screen, std::ostream* os) { *os << '\n' << screen.to_utf8() << '\n'; }

}  // namespace applicants
