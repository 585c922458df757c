#pragma once
// Main-menu choice 1: the correction menu (edit an applicant, add applicants, back).

#include "base/base.hpp"
#include "console/console.hpp"
#include "list/applicant_list.hpp"

namespace applicants {

// Through `list`, whose base the edit and the entry change.
void correction_menu(Console& console, ApplicantList& list);

}  // namespace applicants
