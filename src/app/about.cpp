#include "app/about.hpp"

namespace abit {

void show_about(Console&) {}

}  // namespace abit
