#include "reports/build_student_base.hpp"

#include <utility>

#include "terminal/cp866.hpp"

namespace abit {

using namespace abit::literals;

namespace {

// Every applicant becomes a student: no pass mark, no sorting, no renumbering. The sex is
// not carried over; the total wraps as a 16-bit value, without a message.
StudentRecord student_from(ApplicantRecord&& a) {
  StudentRecord s;
  s.number = a.number;
  s.full_name = std::move(a.full_name);
  s.sheet_number = a.sheet_number;
  s.total = add16(add16(a.marks.mark1, a.marks.mark2), a.marks.mark3);
  return s;
}

}  // namespace

void build_student_base(Console& console, Bases& bases) {
  console.open_window(10, 0x2B, 0x78, "Создание базы данных BSTUD"_cp866, 6, 18, 8, 40);
  console.menu_tone();
  console.new_line();
  // The old contents go without a question: the build replaces the whole student base.
  base_clear(bases.students);
  base_for_each(bases.applicants, [&](ApplicantRecord&& a) {
    base_append(bases.students, student_from(std::move(a)));
  });
  console.write_text("          База BSTUD создана."_cp866);
  console.new_line();
  console.write_text("       Не забудьте сохранить ее!"_cp866);
  console.new_line();
  console.new_line();
  console.write_text("        Нажмите на любую клавишу"_cp866);
  console.read_char();
  console.remove_window();
}

}  // namespace abit
