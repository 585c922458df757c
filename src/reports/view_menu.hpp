#pragma once
// Main-menu choice 3: the view menu with the applicant table and the student table.

#include <functional>

#include "base/base.hpp"
#include "console/console.hpp"

namespace applicants {

void view_base_menu(Console& console, const Bases& bases);
// The same with the applicant table drawn from what `applicants_now` gives, asked each time
// the table is chosen: a shared list catches up there, and may show changes of its own that
// still wait for the store.
void view_base_menu(Console& console, const std::function<const ApplicantBase&()>& applicants_now,
                    const StudentBase& students);

}  // namespace applicants
