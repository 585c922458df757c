#include "reports/view_menu.hpp"

#include "console/menu.hpp"
#include "reports/tables.hpp"
#include "terminal/cp866.hpp"

namespace applicants {

using namespace applicants::literals;

namespace {

// `before_table` comes before the applicant table: a shared list catches up there.
using ViewMenu = Menu<const Bases&, const std::function<void()>&>;

constexpr MenuItem<ViewMenu::Action> kViewItems[] = {
    {"Просмотр основной базы"_cp866,
     [](Console& console, const Bases& bases, const std::function<void()>& before_table) {
       if (before_table) before_table();
       show_applicant_table(console, bases.applicants);
     }},
    {"Просмотр базы BSTUD"_cp866,
     [](Console& console, const Bases& bases, const std::function<void()>&) {
       show_student_table(console, bases.students);
     }},
};

// An answer that is no integer is simply asked again; the menu is drawn over itself.
constexpr ViewMenu kViewMenu{
    .window = WindowSpec{6, colours::kViewMenu, "Просмотp базы"_cp866, kFullScreen},
    .layout = {.indent = 26, .first_number = 1, .blank_lines = 2, .row = 10},
    .items = kViewItems,
    .exit_label = "Выход в главное меню"_cp866,
};

}  // namespace

void view_base_menu(Console& console, const Bases& bases) { view_base_menu(console, bases, {}); }

void view_base_menu(Console& console, const Bases& bases,
                    const std::function<void()>& before_table) {
  run_menu(kViewMenu, console, bases, before_table);
}

}  // namespace applicants
