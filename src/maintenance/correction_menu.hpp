#pragma once
// Main-menu choice 1: the correction menu (edit an applicant, add applicants, back).

#include "base/base.hpp"
#include "console/console.hpp"

namespace applicants {

void correction_menu(Console& console, ApplicantBase& applicants);

}  // namespace applicants
