#include "reports/student_table.hpp"

#include <string_view>

#include "reports/table_row.hpp"
#include "terminal/cp866.hpp"

namespace abit {
namespace {
using namespace literals;
using namespace cell_lead;

// Nine blanks in front of every line: the table spans columns 9 to 66.
constexpr std::string_view kHeader[] = {
    "         ╔════════════════════════════════════════════════════════╗"_cp866,
    "         ║                    СПИСОК СТУДЕНТОВ                    ║"_cp866,
    "         ╠════╦═════════════════════════════════════╦═════╦═══════╣"_cp866,
    "         ║    ║                 ФИО                 ║  No ║ сумма ║"_cp866,
    "         ║ No ╠════════════╦═══════════╦════════════╣ экз.║ балов ║"_cp866,
    "         ║    ║   Фамилия  ║    Имя    ║  Отчество  ║листа║       ║"_cp866,
    "         ╠════╬════════════╬═══════════╬════════════╬═════╬═══════╣"_cp866,
};

// The header starts on row 0.
constexpr TableFrame kFrame{
    {13, colours::kTable, "Просмотр новой базы данных"_cp866, kFullScreen}, 0, kHeader,
    "         ╚════╩════════════╩═══════════╩════════════╩═════╩═══════╝"_cp866};

}  // namespace

void show_student_table(Console& console, const StudentBase& students) {
  show_table(console, kFrame, students, [](TableRow& row, const StudentRecord& s) {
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
}

}  // namespace abit
