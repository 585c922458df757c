#include "reports/build_student_base.hpp"

#include "base/base_convert.hpp"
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
// not carried over; the total wraps as a 16-bit value, without a message. The student's
// texts are copied straight from the applicant base into the student base.
StudentView student_from(const ApplicantView& a) {
  return {a.number, a.full_name, a.sheet_number,
          add16(add16(a.marks.mark1, a.marks.mark2), a.marks.mark3)};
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
