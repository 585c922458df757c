#include "students.hpp"

namespace applicants {
namespace {

StudentView student_from(const ApplicantView& a) {
  StudentView s;
  for_each_field<StudentView>([&](auto i) {
    constexpr std::string_view kName = kField<StudentView, i>.name;
    if constexpr (kName == "total") {
      field<i>(s) = add16(add16(a.marks.mark1, a.marks.mark2), a.marks.mark3);
    } else {
      constexpr std::size_t kFrom = field_index<ApplicantView>(kName);
      static_assert(kFrom < kFieldCount<ApplicantView>, "a student field the applicant lacks");
      field<i>(s) = field<kFrom>(a);
    }
  });
  return s;
}

}  // namespace

void build_students(StudentBase& to, const ApplicantBase& from) {
  // The old contents go without a question: the build replaces the whole student base.
  base_clear(to);
  base_append_converted(to, from, student_from);
}

}  // namespace applicants
