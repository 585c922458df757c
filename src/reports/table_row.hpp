#pragma once
// One row of a box-drawn table: values written at fixed columns of the cursor's row, each
// running on to the right until a later write of the same row covers it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/base.hpp"
#include "console/console.hpp"
#include "console/window_style.hpp"
#include "text/cp866.hpp"

namespace applicants {

// Both tables open a framed window as wide as the screen: its interior is 78 columns and
// 23 rows.
inline constexpr int kTableInteriorWidth = 78;
inline constexpr int kTableInteriorHeight = 23;

// The last rows of a table, which can still be on the screen when it waits for its key.
// After a row come the later rows' new_lines, the closing line and its new_line; once that is
// a whole window's height, the row has scrolled out of sight before anything is shown (the
// console shows the screen only when it waits), so drawing it would change nothing anyone
// can see. The rows before these are passed with their new_lines alone, all at once: the
// scrolling stays the same.
inline constexpr std::size_t kRowsLeftVisible = kTableInteriorHeight - 2;

// Writes the cells of table rows. A value is neither padded nor cut by its column, but it
// never leaves its row: writing into the interior's last column would move the cursor to
// the next line at once (and on the bottom row scroll the table under the row being
// written), so a value stops short of that column, which the row's closing new_line
// blanks anyway. For the same reason a line feed inside a text shows as a blank instead
// of breaking the row. CR and TAB keep their console meaning (nothing, blanks up to the
// next multiple of 8), confined to the row like everything else.
//
// The writes of a row are laid out in memory in the order given, each covering what came
// before, and the finished row goes to the console in one write: the same cells as writing
// each value where it stands, at a fraction of the cost for a table of a million rows.
class TableRow {
 public:
  explicit TableRow(Console& console) : console_(console) {}

  // Starts a row on the cursor's row; the cursor's column does not matter.
  void begin();

  // Writes `lead` and then `value` from column `col` of the row.
  void put(int col, std::string_view lead, std::string_view value = {});
  // Writes `lead` and then `value` in decimal, as write_int writes it.
  void put(int col, std::string_view lead, std::int16_t value);

  // Writes the row and ends it with new_line (scrolling the window when the row was the
  // bottom one).
  void end();

 private:
  // Lays `text` into cells_ from column `col`, advancing `col`; false once the row is full.
  bool append_cells(int& col, std::string_view text);

  Console& console_;
  int row_ = 0;
  std::string cells_;  // the row's columns 0 .. kTableInteriorWidth - 2, as they will stand
  int reach_ = 0;      // columns 0 .. reach_ - 1 of cells_ were written
  int cursor_ = 0;     // where the last write left the cursor: new_line blanks from there
};

// The leads of table cells: a bar, alone or with the blanks before its value.
namespace cell_lead {
using namespace literals;
inline constexpr std::string_view kBar = "║"_cp866;
inline constexpr std::string_view kBarAndTwo = "║  "_cp866;
inline constexpr std::string_view kBarAndThree = "║   "_cp866;
}  // namespace cell_lead

// What a table screen is made of besides its rows: its window, the blank rows above the
// header, the header lines, the closing line, and the columns of its outer bars.
struct TableFrame {
  WindowSpec window;
  int blank_rows;
  std::span<const std::string_view> header;
  std::string_view closing;
  int left;   // the left bar
  int right;  // the right bar
};

// A column of a table row: the field it shows, where its lead starts and the lead before the
// value.
struct TableColumn {
  std::string_view field;
  int col;
  std::string_view lead;
};

// Opens the table's window over the current one and writes `blank_rows` blank rows, the
// header lines, one row per record of `base` in stored order, the closing line and the
// prompt on row 22; waits for any key and removes the window. A row is each field in its
// column, in the order of the fields, then the two outer bars.
// REQUIRES: names_fields<Record>(columns).
template <class Record>
void show_table(Console& console, const TableFrame& frame, const Base<Record>& base,
                const std::array<TableColumn, kFieldCount<Record>>& columns) {
  using namespace literals;
  console.open_window(frame.window);
  for (int i = 0; i < frame.blank_rows; ++i) console.new_line();
  for (const std::string_view line : frame.header) {
    console.write_text(line);
    console.new_line();
  }
  TableRow row(console);
  const std::size_t hidden = base.size() - std::min(base.size(), kRowsLeftVisible);
  console.new_lines(hidden);
  base_for_each_view_from(base, hidden, [&](const typename Base<Record>::View& record) {
    // The order matters: a long value runs on to the right, and each later write wins, so
    // the bars and the following values always stand in their columns.
    row.begin();
    for_each_field<Record>([&](auto i) {
      const TableColumn& c = columns[i];
      row.put(c.col, c.lead, field<i>(record));
    });
    row.put(frame.left, cell_lead::kBar);
    row.put(frame.right, cell_lead::kBar);
    row.end();
  });
  console.write_text(frame.closing);
  console.new_line();
  console.set_cursor(22, 26);
  console.write_text("Нажмите на любую клавишу"_cp866);
  console.read_char();
  console.remove_window();
}

}  // namespace applicants
