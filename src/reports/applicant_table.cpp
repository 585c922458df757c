#include "reports/applicant_table.hpp"

#include <array>
#include <string_view>

#include "terminal/cp866.hpp"
#include "reports/table_row.hpp"

namespace abit {

using namespace abit::literals;

namespace {

constexpr std::array<std::string_view, 7> kHeader = {
    "╔═══════════════════════════════════════════════════════════════════════════╗"_cp866,
    "║                           СПИСОК АБИТУРЬЕНТОВ                             ║"_cp866,
    "╠════╦═════════════════════════════════════╦═════╦═════╦════════════════════╣"_cp866,
    "║    ║                 ФИО                 ║     ║  No ║ оценки за экзамены ║"_cp866,
    "║ No ╠════════════╦═══════════╦════════════╣ Пол ║ экз.╠══════╦══════╦══════╣"_cp866,
    "║    ║   Фамилия  ║    Имя    ║  Отчество  ║     ║листа║ 1 экз║ 2 экз║ 3 экз║"_cp866,
    "╠════╬════════════╬═══════════╬════════════╬═════╬═════╬══════╬══════╬══════╣"_cp866,
};
constexpr std::string_view kClosing =
    "╚════╩════════════╩═══════════╩════════════╩═════╩═════╩══════╩══════╩══════╝"_cp866;
constexpr std::string_view kBar = "║"_cp866;
constexpr std::string_view kBarAndTwo = "║  "_cp866;
constexpr std::string_view kBarAndThree = "║   "_cp866;

}  // namespace

void show_applicant_table(Console& console, const ApplicantBase& applicants) {
  console.open_window(16, 0x1F, 0x1A, "Просмотp основной базы"_cp866, 0, 0, 25, 80);
  console.new_line();
  console.new_line();
  draw_table(console, kHeader, kClosing, applicants,
             [](TableRow& row, const ApplicantRecord& a) {
               // The order matters: a long value runs on to the right, and each later write
               // wins, so the bars and the following values always stand in their columns.
               row.put(2, {}, a.number);
               row.put(5, kBar, a.full_name.surname);
               row.put(18, kBar, a.full_name.first_name);
               row.put(30, kBar, a.full_name.patronymic);
               row.put(43, kBarAndTwo, a.sex);
               row.put(49, kBarAndTwo, a.sheet_number);
               row.put(55, kBarAndThree, a.marks.mark1);
               row.put(62, kBarAndThree, a.marks.mark2);
               row.put(69, kBarAndThree, a.marks.mark3);
               row.put(0, kBar);
               row.put(76, kBar);
             });
  console.remove_window();
}

}  // namespace abit
