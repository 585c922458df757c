#include "reports/view_menu.hpp"

#include "console/menu.hpp"
#include "reports/tables.hpp"
#include "text/cp866.hpp"

namespace applicants {

using namespace applicants::literals;

namespace {

// The applicant table shows what `applicants_now` gives, asked each time it is chosen.
using ApplicantsNow = std::function<const ApplicantBase&()>;
using ViewMenu = Menu<const ApplicantsNow&, const StudentBase&>;

constexpr MenuItem<ViewMenu::Action> kViewItems[] = {
    {"Просмотр основной базы"_cp866,
     [](Console& console, const ApplicantsNow& applicants_now, const StudentBase&) {
       show_applicant_table(console, applicants_now());
     }},
    {"Просмотр базы BSTUD"_cp866,
     [](Console& console, const ApplicantsNow&, const StudentBase& students) {
       show_student_table(console, students);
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

void view_base_menu(Console& console, const Bases& bases) {
  view_base_menu(
      console, [&]() -> const ApplicantBase& { return bases.applicants; }, bases.students);
}

void view_base_menu(Console& console, const std::function<const ApplicantBase&()>& applicants_now,
                    const StudentBase& students) {
  run_menu(kViewMenu, console, applicants_now, students);
}

}  // namespace applicants
