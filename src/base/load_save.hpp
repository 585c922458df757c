#pragma once
// The operator's side of the data files: the start-up load, the load menu and the save menu.

#include "base/base.hpp"
#include "console/console.hpp"

namespace abit {

// Clears the applicants and loads "bit.dat" when it exists ("*База загружена*" at interior
// row 21, column 30); otherwise the start-up error window for the length of the error tone.
void startup_load(Console& console, ApplicantBase& applicants);

// Main-menu choice 4: the load window, open until its choice 5.
void load_menu(Console& console, Bases& bases);

// Main-menu choice 5: the save window, for one choice.
void save_menu(Console& console, Bases& bases);

}  // namespace abit
