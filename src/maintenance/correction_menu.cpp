#include "maintenance/correction_menu.hpp"

#include "console/menu.hpp"
#include "maintenance/edit_applicant.hpp"
#include "maintenance/enter_applicants.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;

using CorrectionMenu = Menu<ApplicantList&>;

// The lambda's parameter types select the ApplicantList overload of each form.
constexpr MenuItem<CorrectionMenu::Action> kCorrectionItems[] = {
    {"Изменение данных"_cp866,
     [](Console& console, ApplicantList& list) { edit_applicant(console, list); }},
    {"Добавление данных"_cp866,
     [](Console& console, ApplicantList& list) { enter_applicants(console, list); }},
};

// A rejected entry writes the menu again over the uncleared window, so the text typed before
// stays beside the prompt.
constexpr CorrectionMenu kCorrectionMenu{
    .window = WindowSpec{4, colours::kMaintenance, "Коppектировка данных"_cp866, kFullScreen},
    .layout = {.indent = 26, .first_number = 1, .blank_lines = 2, .row = 9},
    .items = kCorrectionItems,
    .exit_label = "Выход в главное меню"_cp866,
};

}  // namespace

void correction_menu(Console& console, ApplicantList& list) {
  run_menu(kCorrectionMenu, console, list);
}

}  // namespace applicants
