#pragma once
// Choice 1 of the view menu: the applicant base as a box-drawn table.

#include "base/base.hpp"
#include "console/console.hpp"

namespace abit {

// Opens window 16 over the current one, lists every applicant in stored order, one row
// each (no paging: past the window's bottom the table scrolls, so the last rows, the closing
// line and the prompt remain), waits for any key and removes the window again. Only reads
// the base; cannot fail.
void show_applicant_table(Console& console, const ApplicantBase& applicants);

}  // namespace abit
