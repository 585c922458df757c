#include "reports/tables.hpp"

#include <array>
#include <string_view>

#include "reports/table_row.hpp"
#include "text/cp866.hpp"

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

// Where each field stands in a row, in the order of the fields.
constexpr std::array<TableColumn, kFieldCount<ApplicantRecord>> kApplicantColumns = {{
    {"number", 2, {}},
    {"surname", 5, kBar},
    {"first_name", 18, kBar},
    {"patronymic", 30, kBar},
    {"sex", 43, kBarAndTwo},
    {"sheet_number", 49, kBarAndTwo},
    {"mark1", 55, kBarAndThree},
    {"mark2", 62, kBarAndThree},
    {"mark3", 69, kBarAndThree},
}};
static_assert(names_fields<ApplicantRecord>(kApplicantColumns));

constexpr std::array<TableColumn, kFieldCount<StudentRecord>> kStudentColumns = {{
    {"number", 11, {}},
    {"surname", 14, kBar},
    {"first_name", 27, kBar},
    {"patronymic", 39, kBar},
    {"sheet_number", 52, kBarAndTwo},
    {"total", 58, kBarAndThree},
}};
static_assert(names_fields<StudentRecord>(kStudentColumns));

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
  show_table(console, kApplicantFrame, applicants, kApplicantColumns);
}

void show_student_table(Console& console, const StudentBase& students) {
  show_table(console, kStudentFrame, students, kStudentColumns);
}

}  // namespace applicants
