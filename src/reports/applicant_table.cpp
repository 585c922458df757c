#include "reports/applicant_table.hpp"

#include <string_view>

#include "reports/table_row.hpp"
#include "terminal/cp866.hpp"

namespace abit {
namespace {
using namespace literals;
using namespace cell_lead;

constexpr std::string_view kHeader[] = {
    "╔═══════════════════════════════════════════════════════════════════════════╗"_cp866,
    "║                           СПИСОК АБИТУРЬЕНТОВ                             ║"_cp866,
    "╠════╦═════════════════════════════════════╦═════╦═════╦════════════════════╣"_cp866,
    "║    ║                 ФИО                 ║     ║  No ║ оценки за экзамены ║"_cp866,
    "║ No ╠════════════╦═══════════╦════════════╣ Пол ║ экз.╠══════╦══════╦══════╣"_cp866,
    "║    ║   Фамилия  ║    Имя    ║  Отчество  ║     ║листа║ 1 экз║ 2 экз║ 3 экз║"_cp866,
    "╠════╬════════════╬═══════════╬════════════╬═════╬═════╬══════╬══════╬══════╣"_cp866,
};

// The table starts on row 2.
constexpr TableFrame kFrame{
    {16, colours::kTable, "Просмотp основной базы"_cp866, kFullScreen}, 2, kHeader,
    "╚════╩════════════╩═══════════╩════════════╩═════╩═════╩══════╩══════╩══════╝"_cp866};

}  // namespace

void show_applicant_table(Console& console, const ApplicantBase& applicants) {
  show_table(console, kFrame, applicants, [](TableRow& row, const ApplicantRecord& a) {
    // The order matters: a long value runs on to the right, and each later write wins, so
    // the bars and the following values always stand in their columns.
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
}

}  // namespace abit
