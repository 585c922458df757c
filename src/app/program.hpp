#pragma once
// The top of the program: main window, start-up load, main menu, dispatch, exit.

#include <cstdint>

#include "base/base.hpp"
#include "console/console.hpp"
#include "terminal/terminal.hpp"

namespace abit {

// Runs the whole program on `terminal` and returns its exit status: 0 after choice 7, the
// error number % 256 after the fatal report.
int run(Terminal& terminal);

// The main menu, until the operator chooses 7.
void main_menu(Console& console, Bases& bases);

// Runs the command of one main-menu choice.
void dispatch_choice(Console& console, Bases& bases, std::int16_t choice);

// The "ОШИБКА ВВОДА" window with its two tones, closed by any key.
void report_input_error(Console& console);

}  // namespace abit
