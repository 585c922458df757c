#include "reports/view_menu.hpp"

#include "console/menu.hpp"
#include "reports/tables.hpp"
#include "text/cp866.hpp"

namespace applicants {

using namespace applicants::literals;

namespace {

// The applicant table shows what `applicants_now` gives, where it is set.
using ApplicantsNow = std::function<const ApplicantBase&()>;
using ViewMenu = Menu<const Bases&, const ApplicantsNow&>;

constexpr MenuItem<ViewMenu::Action> kViewItems[] = {
    {"Просмотр основной базы"_cp866,
     [](Console& console, const Bases& bases, const ApplicantsNow& applicants_now) {
       show_applicant_table(console, applicants_now ? applicants_now() : bases.applicants);
     }},
    {"Просмотр базы BSTUD"_cp866,
     [](Console& console, const Bases& bases, const ApplicantsNow&) {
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
                    const std::function<const ApplicantBase&()>& applicants_now) {
  run_menu(kViewMenu, console, bases, applicants_now);
}

}  // namespace applicants
