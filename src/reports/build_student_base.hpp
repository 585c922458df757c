#pragma once
// Main-menu choice 6: replaces the student base with one student per applicant.

#include "base/base.hpp"
#include "console/console.hpp"

namespace applicants {

void build_student_base(Console& console, const ApplicantBase& applicants, StudentBase& students);

}  // namespace applicants
