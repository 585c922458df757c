#include "reports/view_menu.hpp"

#include <array>
#include <string_view>

#include "reports/tables.hpp"
#include "terminal/cp866.hpp"

namespace applicants {

using namespace applicants::literals;

namespace {

constexpr std::array<std::string_view, 3> kItems = {
    "                          1 - Просмотр основной базы"_cp866,
    "                          2 - Просмотр базы BSTUD"_cp866,
    "                          3 - Выход в главное меню"_cp866,
};
constexpr std::string_view kPrompt = "                          =>"_cp866;

constexpr std::int16_t kApplicants = 1;
constexpr std::int16_t kStudents = 2;
constexpr std::int16_t kBack = 3;

}  // namespace

void view_base_menu(Console& console, const Bases& bases) { view_base_menu(console, bases, {}); }

void view_base_menu(Console& console, const Bases& bases,
                    const std::function<void()>& before_table) {
  console.open_window({6, colours::kViewMenu, "Просмотp базы"_cp866, kFullScreen});
  console.menu_tone();
  for (;;) {
    console.new_line();
    console.new_line();
    console.set_cursor(10, 0);
    for (const std::string_view item : kItems) {
      console.write_text(item);
      console.new_line();
    }
    console.write_text(kPrompt);
    const std::optional<std::int16_t> choice = console.read_int();
    // An answer that is no integer is simply asked again; the menu is drawn over itself.
    if (!choice) continue;
    console.clear_window();
    if (*choice < kApplicants || *choice > kBack) continue;
    if (*choice == kApplicants) {
      if (before_table) before_table();
      show_applicant_table(console, bases.applicants);
    } else if (*choice == kStudents) {
      show_student_table(console, bases.students);
    }
    console.clear_window();
    if (*choice == kBack) break;
  }
  console.remove_window();
}

}  // namespace applicants
