#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/tools.hpp"

namespace applicants::cli {
namespace {

struct Case {
  std::vector<std::string_view> args;
  Action action;
  std::vector<std::string> files;
  char delimiter;
  std::string error;  // for kUsageError, without the hint
};

constexpr std::string_view kHint = " (try 'applicants --help')";

TEST(CommandLine, ReadsEachFormAndRefusesTheRest) {
  const std::vector<Case> cases = {
      {{}, Action::kRunProgram, {}, ',', ""},
      {{"--"}, Action::kRunProgram, {}, ',', ""},
      {{"--help"}, Action::kHelp, {}, ',', ""},
      {{"--version"}, Action::kVersion, {}, ',', ""},
      // --help and --version act where they stand, before a later mistake is seen.
      {{"--help", "--bogus"}, Action::kHelp, {}, ',', ""},
      {{"stray", "--version"}, Action::kVersion, {}, ',', ""},
      {{"--check", "a.dat", "b.dat"}, Action::kCheck, {"a.dat", "b.dat"}, ',', ""},
      {{"a.dat", "--check"}, Action::kCheck, {"a.dat"}, ',', ""},
      {{"--check", "--", "--help", "-"}, Action::kCheck, {"--help", "-"}, ',', ""},
      {{"--export", "csv", "bit.dat"}, Action::kExport, {"bit.dat"}, ',', ""},
      {{"--export=csv", "--delimiter=;", "bit.dat"}, Action::kExport, {"bit.dat"}, ';', ""},
      {{"--delimiter", ";", "--export", "csv", "b"}, Action::kExport, {"b"}, ';', ""},
      {{"--import", "csv", "in.csv", "out.dat"}, Action::kImport, {"in.csv", "out.dat"}, ',', ""},
      {{"--bogus"}, Action::kUsageError, {}, ',', "unknown option '--bogus'"},
      {{"--bogus=1"}, Action::kUsageError, {}, ',', "unknown option '--bogus'"},
      {{"-h"}, Action::kUsageError, {}, ',', "unknown option '-h'"},
      {{"--chek\x1b[2J"}, Action::kUsageError, {}, ',', "unknown option '--chek\\x1B[2J'"},
      {{"stray"}, Action::kUsageError, {}, ',', "unexpected argument 'stray'"},
      {{"--help=x"}, Action::kUsageError, {}, ',', "option '--help' takes no argument"},
      {{"--check"}, Action::kUsageError, {}, ',', "--check needs at least one FILE"},
      {{"--export"}, Action::kUsageError, {}, ',', "option '--export' needs an argument"},
      {{"--export", "csv"}, Action::kUsageError, {}, ',', "--export csv needs a FILE"},
      {{"--export", "csv", "a", "b"}, Action::kUsageError, {}, ',', "unexpected argument 'b'"},
      {{"--export", "xml", "a"},
       Action::kUsageError,
       {},
       ',',
       "unknown format 'xml' for --export (the one format is csv)"},
      {{"--import", "csv", "in.csv"},
       Action::kUsageError,
       {},
       ',',
       "--import csv needs IN.csv and OUT.dat"},
      {{"--import", "csv", "a", "b", "c"}, Action::kUsageError, {}, ',', "unexpected argument 'c'"},
      {{"--check", "a", "--export", "csv"},
       Action::kUsageError,
       {},
       ',',
       "only one of --check, --export and --import may be given"},
      {{"--export", "csv", "--delimiter", "\t", "a"},
       Action::kUsageError,
       {},
       ',',
       "--delimiter takes ',' or ';', not '\\x09'"},
      {{"--check", "a", "--delimiter", ";"},
       Action::kUsageError,
       {},
       ',',
       "--delimiter applies only to --export"},
  };
  for (const auto& c : cases) {
    std::string shown = "applicants";
    for (const auto a : c.args) shown.append(" ").append(a);
    SCOPED_TRACE(shown);
    const Command got = parse_command_line(c.args);
    EXPECT_EQ(got.action, c.action);
    if (c.action == Action::kUsageError) {
      EXPECT_EQ(got.error, std::string("applicants: ").append(c.error).append(kHint));
    } else {
      EXPECT_EQ(got.files, c.files);
      EXPECT_EQ(got.delimiter, c.delimiter);
    }
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndMistakesToStandardError) {
  struct Run {
    std::vector<std::string_view> args;
    int status;
    std::string out;  // the first line
    std::string err;
  };
  const std::vector<Run> runs = {
      {{"--help"}, 0, "Usage: applicants", ""},
      {{"--version"}, 0, "applicants " + std::string(version()), ""},
      {{"--bogus"}, 2, "", "applicants: unknown option '--bogus' (try 'applicants --help')\n"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.args[0]);
    std::ostringstream out, err;
    Streams streams{out, err};
    EXPECT_EQ(run_command(parse_command_line(r.args), streams), r.status);
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), r.out);
    EXPECT_EQ(err.str(), r.err);
  }
  EXPECT_TRUE(std::string(version()).find_first_not_of("0123456789.") == std::string::npos);
}

}  // namespace
}  // namespace applicants::cli
