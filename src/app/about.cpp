#include "app/about.hpp"

#include "terminal/cp866.hpp"

namespace abit {

using namespace abit::literals;

// Each line starts with blanks up to its column, because the window is written line by
// line from column 0 with new_line between them.
void show_about(Console& console) {
  console.open_window(3, 0x1B, 0x1E, "О системе..."_cp866, 0, 0, 25, 80);
  console.new_line();
  console.new_line();
  console.write_text("                     Инфоpмационно-спpавочная система"_cp866);
  console.new_line();
  console.new_line();
  console.write_text("                            Список абитурьентов     "_cp866);
  for (int i = 0; i < 4; ++i) console.new_line();
  console.write_text("                        Программа написана на языке C++"_cp866);
  console.new_line();
  console.write_text("                             для текстовых терминалов"_cp866);
  for (int i = 0; i < 3; ++i) console.new_line();
  console.write_text("                            Разработчики: команда проекта"_cp866);
  console.new_line();
  console.new_line();
  console.write_text("                       Год создания: 2026"_cp866);
  console.new_line();
  console.menu_tone();
  console.set_cursor(22, 26);
  console.write_text("Нажмите на любую клавишу"_cp866);
  console.read_char();
  console.remove_window();
}

}  // namespace abit
