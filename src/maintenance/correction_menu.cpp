#include "maintenance/correction_menu.hpp"

#include "maintenance/edit_applicant.hpp"
#include "maintenance/enter_applicants.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;

constexpr std::int16_t kEdit = 1;
constexpr std::int16_t kAdd = 2;
constexpr std::int16_t kBack = 3;

// A rejected entry writes the menu again over the uncleared window, so the text typed before
// stays beside the prompt.
std::int16_t read_choice(Console& console) {
  for (;;) {
    console.new_line();
    console.new_line();
    console.set_cursor(9, 0);
    console.write_text("                          1 - Изменение данных"_cp866);
    console.new_line();
    console.write_text("                          2 - Добавление данных"_cp866);
    console.new_line();
    console.write_text("                          3 - Выход в главное меню"_cp866);
    console.new_line();
    console.write_text("                          =>"_cp866);
    if (const auto choice = console.read_int()) return *choice;
  }
}

}  // namespace

void correction_menu(Console& console, ApplicantBase& applicants) {
  ApplicantList list(applicants);
  correction_menu(console, list);
}

void correction_menu(Console& console, ApplicantList& applicants) {
  console.open_window({4, colours::kForm, "Коppектировка данных"_cp866, kFullScreen});
  console.menu_tone();
  for (;;) {
    const std::int16_t choice = read_choice(console);
    console.clear_window();
    if (choice < kEdit || choice > kBack) continue;
    if (choice == kEdit) edit_applicant(console, applicants);
    if (choice == kAdd) enter_applicants(console, applicants);
    console.clear_window();
    if (choice == kBack) break;
  }
  console.remove_window();
}

}  // namespace applicants
