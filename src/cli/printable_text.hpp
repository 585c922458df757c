#pragma once
// Texts from outside (CSV input, the names on the command line) made safe to show in messages.

#include <string>
#include <string_view>

namespace applicants::cli {

// `s` for a message on a terminal: its characters as they are, but every control code and
// every byte that is not UTF-8 written as \xNN, so no byte acts on the terminal.
std::string printable(std::string_view s);

}  // namespace applicants::cli
