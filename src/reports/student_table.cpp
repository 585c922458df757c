#include "reports/student_table.hpp"

#include <array>
#include <string_view>

#include "terminal/cp866.hpp"
#include "reports/table_row.hpp"

namespace abit {

using namespace abit::literals;

namespace {

constexpr std::array<std::string_view, 7> kHeader = {
    "         ╔════════════════════════════════════════════════════════╗"_cp866,
    "         ║                    СПИСОК СТУДЕНТОВ                    ║"_cp866,
    "         ╠════╦═════════════════════════════════════╦═════╦═══════╣"_cp866,
    "         ║    ║                 ФИО                 ║  No ║ сумма ║"_cp866,
    "         ║ No ╠════════════╦═══════════╦════════════╣ экз.║ балов ║"_cp866,
    "         ║    ║   Фамилия  ║    Имя    ║  Отчество  ║листа║       ║"_cp866,
    "         ╠════╬════════════╬═══════════╬════════════╬═════╬═══════╣"_cp866,
};
constexpr std::string_view kClosing =
    "         ╚════╩════════════╩═══════════╩════════════╩═════╩═══════╝"_cp866;
constexpr std::string_view kBar = "║"_cp866;
constexpr std::string_view kBarAndTwo = "║  "_cp866;
constexpr std::string_view kBarAndThree = "║   "_cp866;

}  // namespace

void show_student_table(Console& console, const StudentBase& students) {
  console.open_window(13, 0x1F, 0x1A, "Просмотр новой базы данных"_cp866, 0, 0, 25, 80);
  draw_table(console, kHeader, kClosing, students, [](TableRow& row, const StudentRecord& s) {
    // Later writes win over a long earlier value, so the order keeps the columns.
    row.put(11, {}, s.number);
    row.put(14, kBar, s.full_name.surname);
    row.put(27, kBar, s.full_name.first_name);
    row.put(39, kBar, s.full_name.patronymic);
    row.put(52, kBarAndTwo, s.sheet_number);
    row.put(58, kBarAndThree, s.total);
    row.put(9, kBar);
    row.put(66, kBar);
  });
  console.remove_window();
}

}  // namespace abit
