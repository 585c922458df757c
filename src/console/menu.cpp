/*
 * Writes the pieces of a numbered menu into the current window and reports an answer outside its
 * range. The position comes first, then the items, each ending its own line, and last the prompt,
 * which leaves the cursor right after "=>" so that the answer is typed there.
 */
#include "console/menu.hpp"

#include <string>

#include "console/notice.hpp"
#include "text/cp866.hpp"

namespace applicants {
using namespace literals;
namespace {

constexpr WindowSpec kInputErrorWindow{16, colours::kError, "ОШИБКА ВВОДА"_cp866, kMessageRect};

}  // namespace

void begin_menu(Console& console, const MenuLayout& layout) {
  for (int i = 0; i < layout.blank_lines; ++i) console.new_line();
  // The blank lines above can scroll the window; a fixed row then overrides where they left the
  // cursor.
  if (layout.row != MenuLayout::kFromCursor) console.set_cursor(layout.row, 0);
}

void write_menu_item(Console& console, const MenuLayout& layout, int number,
                     std::string_view label) {
  std::string line(static_cast<std::size_t>(layout.indent), ' ');
  line += std::to_string(number);
  line += " - ";
  line += label;
  console.write_text(line);
  console.new_line();
}

void write_menu_prompt(Console& console, const MenuLayout& layout) {
  std::string line(static_cast<std::size_t>(layout.indent), ' ');
  line += "=>";
  console.write_text(line);
}

void report_input_error(Console& console, int first, int last) {
  // With 1 and 4 this ends in "от 1 до 4,": both bounds are included, and the sentence goes on in
  // row 2.
  const std::string numbers = std::string("        Введите число от "_cp866) +
                              std::to_string(first) + std::string(" до "_cp866) +
                              std::to_string(last) + ",";
  Notice(console, kInputErrorWindow)
      .line({1, 0, numbers})
      .line({2, 0, "  соответствующее выбранному пункту"_cp866})
      .press_any_key(5)
      .tone(20, 494)
      .tone(30, 392)
      .close_on_key();
}

}  // namespace applicants
