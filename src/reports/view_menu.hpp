#pragma once
// Main-menu choice 3: the view menu with the applicant table and the student table.

#include <functional>

#include "base/base.hpp"
#include "console/console.hpp"

namespace applicants {

void view_base_menu(Console& console, const Bases& bases);
// The same with `before_table` called before the applicant table is drawn: a shared list
// catches up there.
void view_base_menu(Console& console, const Bases& bases,
                    const std::function<void()>& before_table);

}  // namespace applicants
