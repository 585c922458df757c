#pragma once
// The command line, GNU style: long options, "--name=value" or "--name value", "--" ending
// the options. --help and --version act where they stand, so a later mistake does not hide
// them; everything else is checked as a whole once the line is read.
//   applicants                              the full-screen program
//   applicants --help | --version
//   applicants --check FILE...
//   applicants --export csv [--delimiter ';'] FILE
//   applicants --import csv IN.csv OUT.dat
//   applicants --copy FROM TO                  FROM and TO each a data file or a store URI
//   applicants --store URI                     the full-screen program on a shared store

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace applicants::cli {

enum class Action { kRunProgram, kHelp, kVersion, kCheck, kExport, kImport, kCopy, kUsageError };

struct Command {
  Action action = Action::kRunProgram;
  std::vector<std::string> files;  // the FILE operands, in order
  char delimiter = ',';            // of --export
  std::string store;               // of --store: the shared store's URI, "" when not given
  std::string error;               // kUsageError: the one line to show, without a line end
};

// Reads the arguments after the program's name.
Command parse_command_line(std::span<const std::string_view> args);
Command parse_command_line(int argc, const char* const* argv);

// The exit status of a wrong command line.
inline constexpr int kUsageStatus = 2;

}  // namespace applicants::cli
