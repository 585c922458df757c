#include "reports/tables.hpp"

#include <string_view>

#include "reports/table_row.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
namespace {
using namespace literals;
using namespace cell_lead;

// The two tables side by side: their headers, the columns after the number and the full
// name, and their frames.

constexpr std::string_view kApplicantHeader[] = {
    "╔═══════════════════════════════════════════════════════════════════════════╗"_cp866,
    "║                           СПИСОК АБИТУРЬЕНТОВ                             ║"_cp866,
    "╠════╦═════════════════════════════════════╦═════╦═════╦════════════════════╣"_cp866,
    "║    ║                 ФИО                 ║     ║  No ║ оценки за экзамены ║"_cp866,
    "║ No ╠════════════╦═══════════╦════════════╣ Пол ║ экз.╠══════╦══════╦══════╣"_cp866,
    "║    ║   Фамилия  ║    Имя    ║  Отчество  ║     ║листа║ 1 экз║ 2 экз║ 3 экз║"_cp866,
    "╠════╬════════════╬═══════════╬════════════╬═════╬═════╬══════╬══════╬══════╣"_cp866,
};

// Nine blanks in front of every line.
constexpr std::string_view kStudentHeader[] = {
    "         ╔════════════════════════════════════════════════════════╗"_cp866,
    "         ║                    СПИСОК СТУДЕНТОВ                    ║"_cp866,
    "         ╠════╦═════════════════════════════════════╦═════╦═══════╣"_cp866,
    "         ║    ║                 ФИО                 ║  No ║ сумма ║"_cp866,
    "         ║ No ╠════════════╦═══════════╦════════════╣ экз.║ балов ║"_cp866,
    "         ║    ║   Фамилия  ║    Имя    ║  Отчество  ║листа║       ║"_cp866,
    "         ╠════╬════════════╬═══════════╬════════════╬═════╬═══════╣"_cp866,
};

// After the number and the full name: the sex, the sheet number and the three marks.
void put_sex_sheet_and_marks(TableRow& row, const ApplicantView& a) {
  row.put(43, kBarAndTwo, a.sex);
  row.put(49, kBarAndTwo, a.sheet_number);
  row.put(55, kBarAndThree, a.marks.mark1);
  row.put(62, kBarAndThree, a.marks.mark2);
  row.put(69, kBarAndThree, a.marks.mark3);
}

// After the number and the full name: the sheet number and the total of the marks.
void put_sheet_and_total(TableRow& row, const StudentView& s) {
  row.put(52, kBarAndTwo, s.sheet_number);
  row.put(58, kBarAndThree, s.total);
}

// The table starts on row 2 and spans columns 0 to 76.
constexpr TableFrame kApplicantFrame{
    {16, colours::kTable, "Просмотp основной базы"_cp866, kFullScreen},
    2,
    kApplicantHeader,
    "╚════╩════════════╩═══════════╩════════════╩═════╩═════╩══════╩══════╩══════╝"_cp866,
    0,
    76};

// The header starts on row 0; the table spans columns 9 to 66.
constexpr TableFrame kStudentFrame{
    {13, colours::kTable, "Просмотр новой базы данных"_cp866, kFullScreen},      0, kStudentHeader,
    "         ╚════╩════════════╩═══════════╩════════════╩═════╩═══════╝"_cp866, 9, 66};

}  // namespace

void show_applicant_table(Console& console, const ApplicantBase& applicants) {
  show_table(console, kApplicantFrame, applicants, put_sex_sheet_and_marks);
}

void show_student_table(Console& console, const StudentBase& students) {
  show_table(console, kStudentFrame, students, put_sheet_and_total);
}

}  // namespace applicants
