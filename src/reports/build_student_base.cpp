/*
 * Fills the student base from the applicants while a notice window is open, then reports the
 * result there and holds the window until a key is pressed.
 */
#include "reports/build_student_base.hpp"

#include "base/students.hpp"
#include "console/notice.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {
using namespace literals;

constexpr WindowSpec kBuildWindow{10, colours::kQuestion, "Создание базы данных BSTUD"_cp866,
                                  kMessageRect};
constexpr NoticeLine kBuilt[] = {
    {1, 0, "          База BSTUD создана."_cp866},
    {2, 0, "       Не забудьте сохранить ее!"_cp866},
};

}  // namespace

void build_student_base(Console& console, const ApplicantBase& applicants, StudentBase& students) {
  Notice notice(console, kBuildWindow);
  notice.menu_tone();
  // Runs before the lines are written, so the operator reads that the base is created only after
  // build_students has returned.
  build_students(students, applicants);
  notice.lines(kBuilt).press_any_key(4).close_on_key();
}

}  // namespace applicants
