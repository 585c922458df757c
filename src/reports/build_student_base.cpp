#include "reports/build_student_base.hpp"

#include "console/notice.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
namespace {
using namespace literals;

constexpr WindowSpec kBuildWindow{10, colours::kQuestion, "Создание базы данных BSTUD"_cp866,
                                  kMessageRect};
constexpr NoticeLine kBuilt[] = {
    {1, 0, "          База BSTUD создана."_cp866},
    {2, 0, "       Не забудьте сохранить ее!"_cp866},
};

// Every applicant becomes a student: no pass mark, no sorting, no renumbering. The sex is
// not carried over; the total wraps as a 16-bit value, without a message. Every other field
// is the applicant's field of its name, its texts copied straight from the applicant base
// into the student base.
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

void build_student_base(Console& console, Bases& bases) {
  Notice notice(console, kBuildWindow);
  notice.menu_tone();
  // The old contents go without a question: the build replaces the whole student base.
  base_clear(bases.students);
  base_append_converted(bases.students, bases.applicants, student_from);
  notice.lines(kBuilt).press_any_key(4).close_on_key();
}

}  // namespace applicants
