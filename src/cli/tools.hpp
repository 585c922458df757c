#pragma once
// What the command line asks for, when it is not the full-screen program.

#include <string_view>

#include "base/file_layer.hpp"
#include "cli/command_line.hpp"
#include "cli/data_file_tools.hpp"

namespace applicants::cli {

// The version of the program, e.g. "1.0.0".
std::string_view version();

// Carries out `command`, whose action is not kRunProgram, and returns the exit status:
// --help and --version on `out` with 0, a usage error on `err` with kUsageStatus, the data
// tools as data_file_tools.hpp says; memory running out is one line on `err` and
// kOutOfMemoryStatus, whatever the tool. Never touches the terminal.
int run_command(const Command& command, Streams& streams, FileLayer& layer = posix_file_layer());

inline constexpr int kOutOfMemoryStatus = 1;

}  // namespace applicants::cli
