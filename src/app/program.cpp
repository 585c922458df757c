#include "app/program.hpp"

#include <new>

#include "app/about.hpp"
#include "files/load_save.hpp"
#include "terminal/cp866.hpp"
#include "maintenance/correction_menu.hpp"
#include "maintenance/delete_records.hpp"
#include "reports/build_student_base.hpp"
#include "reports/view_menu.hpp"

namespace abit {
using namespace literals;
namespace {

// The main menu lines: the digit stands in interior column 23.
constexpr std::string_view kMenuLines[] = {
    "                       0 - О системе...  "_cp866,
    "                       1 - Корректировка данных"_cp866,
    "                       2 - Уничтожение записей"_cp866,
    "                       3 - Просмотр базы"_cp866,
    "                       4 - Загрузка базы"_cp866,
    "                       5 - Сохранение базы"_cp866,
    "                       6 - Создание новой базы"_cp866,
    "                       7 - Выход из программы"_cp866,
};
constexpr auto kPrompt = "                       =>"_cp866;
constexpr std::int16_t kExit = 7;

}  // namespace

void report_input_error(Console& console) {
  console.open_window(16, 0x4A, 0x4F, "ОШИБКА ВВОДА"_cp866, 6, 18, 8, 40);
  console.new_line();
  console.write_text("        Введите число от 0 до 7,"_cp866);
  console.new_line();
  console.write_text("  соответствующее выбранному пункту"_cp866);
  console.new_line();
  console.new_line();
  console.new_line();
  console.write_text("        Нажмите на любую клавишу"_cp866);
  console.beep(20, 494);
  console.beep(30, 392);
  console.read_char();
  console.remove_window();
}

void dispatch_choice(Console& console, Bases& bases, std::int16_t choice) {
  switch (choice) {
    case 0:
      show_about(console);
      break;
    case 1:
      correction_menu(console, bases.applicants);
      break;
    case 2:
      delete_records(console, bases.applicants);
      break;
    case 3:
      view_base_menu(console, bases);
      break;
    case 4:
      load_menu(console, bases);
      break;
    case 5:
      save_menu(console, bases);
      break;
    case 6:
      build_student_base(console, bases);
      break;
    case kExit:
      break;
    default:
      report_input_error(console);
      break;
  }
}

void main_menu(Console& console, Bases& bases) {
  for (;;) {
    console.set_cursor(7, 0);
    for (const auto line : kMenuLines) {
      console.write_text(line);
      console.new_line();
    }
    console.write_text(kPrompt);
    const auto choice = console.read_int();
    if (!choice) continue;  // the menu is written again over itself
    console.clear_window();
    dispatch_choice(console, bases, *choice);
    console.clear_window();
    if (*choice == kExit) return;
  }
}

int run(Terminal& terminal) {
  Console console(terminal);
  try {
    Bases bases;
    try {
      console.open_window(1, 0x1A, 0x5E, "СПИСОК АБИТУРЬЕНТОВ"_cp866, 0, 0, 25, 80);
      console.clear_window();
      startup_load(console, bases.applicants);
      main_menu(console, bases);
      console.remove_window();
      // The start-up screen is back; show it before the terminal is given back.
      terminal.show(console.screen(), std::nullopt);
      return 0;
    } catch (const std::bad_alloc&) {
      console.fatal_error(err::kOutOfMemory, "the bases use all free memory");
    }
  } catch (const FatalError& error) {
    return console.show_fatal_report(error);
  }
}

}  // namespace abit
