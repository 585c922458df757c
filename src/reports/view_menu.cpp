#include "reports/view_menu.hpp"

namespace abit {

void view_base_menu(Console&, const Bases&) {}

}  // namespace abit
