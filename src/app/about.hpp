#pragma once
// Main-menu choice 0: the About window.

#include "console/console.hpp"

namespace abit {

void show_about(Console& console);

}  // namespace abit
