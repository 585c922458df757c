#pragma once
// Main-menu choice 3: the view menu with the applicant table and the student table.

#include "base/base.hpp"
#include "console/console.hpp"

namespace applicants {

void view_base_menu(Console& console, const Bases& bases);

}  // namespace applicants
