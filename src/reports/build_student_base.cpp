#include "reports/build_student_base.hpp"

namespace abit {

void build_student_base(Console&, Bases&) {}

}  // namespace abit
