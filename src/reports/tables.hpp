#pragma once
// Choices 1 and 2 of the view menu: the applicant base and the student base "BSTUD" as
// box-drawn tables.
//
// Each opens its window over the current one, lists every record in stored order, one row
// each (no paging: past the window's bottom the table scrolls, so the last rows, the closing
// line and the prompt remain), waits for any key and removes the window again. They only
// read the base and cannot fail.

#include "base/base.hpp"
#include "console/console.hpp"

namespace applicants {

// Window 16, "Просмотp основной базы".
void show_applicant_table(Console& console, const ApplicantBase& applicants);

// Window 13, "Просмотр новой базы данных".
void show_student_table(Console& console, const StudentBase& students);

}  // namespace applicants
