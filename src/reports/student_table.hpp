#pragma once
// Choice 2 of the view menu: the student base "BSTUD" as a box-drawn table.

#include "base/base.hpp"
#include "console/console.hpp"

namespace abit {

// Opens window 13 over the current one, lists every student in stored order, one row each
// (no paging: past the window's bottom the table scrolls), waits for any key and removes
// the window again. Only reads the base; cannot fail.
void show_student_table(Console& console, const StudentBase& students);

}  // namespace abit
