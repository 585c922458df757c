#pragma once
// One row of a box-drawn table: values written at fixed columns of the cursor's row, each
// running on to the right until a later write of the same row covers it.

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.hpp"

namespace abit {

// Both tables open a framed window as wide as the screen: its interior is 78 columns.
inline constexpr int kTableInteriorWidth = 78;

// Writes the cells of table rows. A value is neither padded nor cut by its column, but it
// never leaves its row: writing into the interior's last column would move the cursor to
// the next line at once (and on the bottom row scroll the table under the row being
// written), so a value stops short of that column, which the row's closing new_line
// blanks anyway. For the same reason a line feed inside a text shows as a blank instead
// of breaking the row. CR and TAB keep their console meaning (nothing, blanks up to the
// next multiple of 8), confined to the row like everything else.
class TableRow {
 public:
  explicit TableRow(Console& console) : console_(console) {}

  // Starts a row on the cursor's row; the cursor's column does not matter.
  void begin() { row_ = console_.get_cursor().row; }

  // Writes `lead` and then `value` from column `col` of the row.
  void put(int col, std::string_view lead, std::string_view value = {});
  // Writes `lead` and then `value` in decimal, as write_int writes it.
  void put(int col, std::string_view lead, std::int16_t value);

  // Ends the row with new_line (scrolling the window when the row was the bottom one).
  void end() { console_.new_line(); }

 private:
  // Appends `text` to buffer_ as the cells it fills from column `col`, advancing `col`;
  // false once the row is full.
  bool append_cells(int& col, std::string_view text);

  Console& console_;
  int row_ = 0;
  std::string buffer_;  // values that need care, laid out; reused so a table allocates once
};

}  // namespace abit
