#pragma once
// Main-menu choice 2: delete one applicant chosen by number or by surname.

#include "base/base.hpp"
#include "console/console.hpp"

namespace applicants {

void delete_records(Console& console, ApplicantBase& applicants);

}  // namespace applicants
