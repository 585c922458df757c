#pragma once
// Main-menu choice 0: the About window.

#include "console/console.hpp"

namespace applicants {

void show_about(Console& console);

}  // namespace applicants
