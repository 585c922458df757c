#pragma once
// The modes the program runs the terminal in, as the bytes that set them and undo them. Pure,
// so what the program asks of a terminal can be checked without one.

#include <string>
#include <string_view>

namespace applicants {

// Taking the terminal over: the alternate screen, a hidden cursor, no autowrap (the last
// column is written without scrolling), bracketed paste, kitty's disambiguated keys and
// xterm's modifyOtherKeys (so Ctrl-Enter and Ctrl-Backspace differ from Enter and Backspace
// where the terminal can tell), normal cursor and keypad keys.
std::string_view enter_modes();

// Giving it back: what enter_modes() set, undone in the reverse order, with the default
// colours.
std::string_view leave_modes();

// Asks the terminal to make its window `rows` by `cols` (xterm's window manipulation; many
// terminals ignore it).
std::string resize_request(int rows, int cols);

}  // namespace applicants
