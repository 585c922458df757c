#pragma once
// The student list made from the applicant list: one student per applicant, in stored order.

#include "base.hpp"

namespace applicants {

// The student of one applicant: the total is the sum of the fields the applicant's field list
// marks as exam marks, wrapping as a 16-bit value without a word; every other field is the
// applicant's field of its name. Its texts point into `a`'s.
StudentView student_of(const ApplicantView& a);

// Replaces the students of `to` with one student per applicant of `from`: no pass mark, no
// sorting, no renumbering, each student as student_of makes it (the sex is not carried
// over). Throws std::bad_alloc when memory runs out.
// REQUIRES: `from` does not change meanwhile.
void build_students(StudentBase& to, const ApplicantBase& from);

}  // namespace applicants
