/*
 * Converts applicants to students one record at a time, with the field mapping settled at compile
 * time, and rebuilds a whole student base through it.
 */
#include "students.hpp"

namespace applicants {

StudentView student_of(const ApplicantView& a) {
  StudentView s;
  for_each_field<StudentView>([&](auto i) {
    if constexpr (kField<StudentView, i>.role == FieldRole::kExamTotal) {
      std::int16_t total = 0;
      for_each_field<ApplicantView>([&](auto j) {
        if constexpr (kField<ApplicantView, j>.role == FieldRole::kExamMark) {
          total = add16(total, field<j>(a));
        }
      });
      field<i>(s) = total;
    } else {
      // Fields pair up by name, not position, so either field list may be reordered freely.
      constexpr std::string_view kName = kField<StudentView, i>.name;
      constexpr std::size_t kFrom = field_index<ApplicantView>(kName);
      static_assert(kFrom < kFieldCount<ApplicantView>, "a student field the applicant lacks");
      field<i>(s) = field<kFrom>(a);
    }
  });
  return s;
}

void build_students(StudentBase& to, const ApplicantBase& from) {
  // The old contents go without a question: the build replaces the whole student base.
  base_clear(to);
  // Running out of memory here leaves the old students gone, as the clear has already run.
  base_append_converted(to, from, student_of);
}

}  // namespace applicants
