#include "reports/student_table.hpp"

#include <array>
#include <string_view>

#include "console/cp866.hpp"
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
  for (const std::string_view line : kHeader) {
    console.write_text(line);
    console.new_line();
  }
  TableRow row(console);
  const std::size_t count = students.size();
  std::size_t index = 0;
  base_for_each(students, [&](const StudentRecord& s) {
    if (!row_stays_visible(index++, count)) {
      console.new_line();
      return;
    }
    row.begin();
    // Later writes win over a long earlier value, so the order keeps the columns.
    row.put(11, {}, s.number);
    row.put(14, kBar, s.full_name.surname);
    row.put(27, kBar, s.full_name.first_name);
    row.put(39, kBar, s.full_name.patronymic);
    row.put(52, kBarAndTwo, s.sheet_number);
    row.put(58, kBarAndThree, s.total);
    row.put(9, kBar);
    row.put(66, kBar);
    row.end();
  });
  console.write_text(kClosing);
  console.new_line();
  console.set_cursor(22, 26);
  console.write_text("Нажмите на любую клавишу"_cp866);
  console.read_char();
  console.remove_window();
}

}  // namespace abit
