#pragma once
// The command line, GNU style, read by getopt_long: long options, unambiguous abbreviations
// of them ("--vers"), "--name=value" or "--name value", -h, -V and -o, "--" ending the
// options, operands anywhere. --help and --version act where they stand, so a later mistake
// does not hide them; everything else is checked as a whole once the line is read.
//   applicants                              the full-screen program
//   applicants --help | --version
//   applicants --check FILE...
//   applicants --export csv|xlsx [--delimiter ';'] [--bom] [--spreadsheet-safe]
//                                [--encoding E] [-o OUT] FILE
//   applicants --import csv [--dry-run] [--ignore-unknown-columns] [--encoding E]
//                           [--allow-question-marks] [--force] IN.csv OUT.dat
//   applicants --copy FROM TO                  FROM and TO each a data file or a store URI
//   applicants --store URI [--create]          the full-screen program on a shared store
//   applicants --serve [--listen HOST:PORT] [--public] [--quiet] SOURCE [STUDENTS]
//   applicants --export html [--public] -o DIR SOURCE [STUDENTS]
// One table (command_line.cpp) names every option once: what getopt_long is given, the
// checks of what goes with what, the messages and the lines of --help all come from it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/text_encoding.hpp"

namespace applicants::cli {

enum class Action {
  kRunProgram,
  kHelp,
  kVersion,
  kCheck,
  kExport,
  kImport,
  kCopy,
  kServe,
  kUsageError
};

enum class Format { kCsv, kXlsx, kHtml };

struct Command {
  Action action = Action::kRunProgram;
  std::vector<std::string> files;  // the FILE operands, in order; "-" is standard input/output
  Format format = Format::kCsv;    // of --export and --import
  char delimiter = ',';            // of --export csv
  bool bom = false;                // --bom: a UTF-8 byte order mark before the CSV
  bool spreadsheet_safe = false;   // --spreadsheet-safe: no text read as a formula
  std::string output;              // -o of --export; empty: standard output
  bool dry_run = false;            // --dry-run of --import
  bool ignore_unknown_columns = false;
  Encoding encoding = Encoding::kUtf8;    // --encoding of --import and --export csv
  bool allow_question_marks = false;      // of --import
  bool force = false;                     // of --import
  std::string store;                      // of --store: the shared store's URI, "" when not given
  bool create = false;                    // --create: the store may be made new
  std::string listen = "127.0.0.1:8080";  // of --serve
  bool is_public = false;                 // --public: no names on the pages
  bool quiet = false;                     // --quiet: no line per request
  std::string error;                      // kUsageError: the one line to show, without a line end
};

// Reads the arguments after the program's name.
Command parse_command_line(std::span<const std::string_view> args);
Command parse_command_line(int argc, const char* const* argv);

// The text of --help, made from the table of options.
std::string help_text();

// The exit status of a wrong command line.
inline constexpr int kUsageStatus = 2;

}  // namespace applicants::cli
