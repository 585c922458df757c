#include "reports/table_row.hpp"

#include <algorithm>
#include <charconv>

namespace applicants {

namespace {
constexpr int kRowLimit = kTableInteriorWidth - 1;  // first column a value must not reach
}  // namespace

void TableRow::begin() {
  row_ = console_.get_cursor().row;
  // Start from what the row shows: cells that no write covers keep it. The table windows
  // are framed and as wide as the screen, so interior (r, c) is screen (r + 1, c + 1).
  cells_.resize(kRowLimit);
  const Cell* const shown = &console_.screen().at(row_ + 1, 1);
  char* const cells = cells_.data();
  for (int c = 0; c < kRowLimit; ++c) cells[c] = static_cast<char>(shown[c].ch);
  reach_ = 0;
  cursor_ = 0;
}

bool TableRow::append_cells(int& col_ref, std::string_view text) {
  char* const cells = cells_.data();
  int col = col_ref;
  for (const char ch : text) {
    if (col >= kRowLimit) break;
    switch (ch) {
      case '\r': break;
      case '\t': do { cells[col++] = ' ';
        } while (col % 8 != 0 && col < kRowLimit);
        break;
      case '\n': cells[col++] = ' '; break;
      default: cells[col++] = ch; break;
    }
  }
  col_ref = col;
  return col < kRowLimit;
}

void TableRow::put(int col, std::string_view lead, std::string_view value) {
  if (append_cells(col, lead)) append_cells(col, value);
  reach_ = std::max(reach_, col);
  cursor_ = col;
}

void TableRow::put(int col, std::string_view lead, std::int16_t value) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  put(col, lead, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TableRow::end() {
  console_.set_cursor(row_, 0);
  console_.write_text(std::string_view(cells_).substr(0, static_cast<std::size_t>(reach_)));
  console_.set_cursor(row_, cursor_);
  console_.new_line();
}

}  // namespace applicants
