#include "maintenance/correction_menu.hpp"

namespace abit {

void correction_menu(Console&, ApplicantBase&) {}

}  // namespace abit
