#pragma once
// Main-menu choice 2: delete one applicant chosen by number or by surname.

#include "base/base.hpp"
#include "console/console.hpp"
#include "list/applicant_list.hpp"

namespace applicants {

// Through `list`: with a store, the deletion is committed there first.
void delete_records(Console& console, ApplicantList& list);

}  // namespace applicants
