/*
 * Checks how a command line becomes a Command and what running that Command prints. The first two
 * tests pass argument lists, without the program's name, to parse_command_line and compare the
 * fields that come back: a table covers the action, files, delimiter and error text, and a second
 * test the modifiers the table has no columns for. The third test walks the help text line by
 * line. The last hands parsed commands to run_command with string streams, to see the exit status
 * and which stream gets the text.
 */
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/tools.hpp"

namespace applicants::cli {
namespace {

// One argument list and what parsing it must give. A kUsageError row is judged by its error alone,
// so its files and delimiter are only fillers; the other rows are judged by files and delimiter,
// and their error is not compared.
struct Case {
  std::vector<std::string_view> args;
  Action action;
  std::vector<std::string> files;
  // Stays ',' in each row that gives no --delimiter, also for actions that write no CSV, such as
  // kHelp and kCheck.
  char delimiter;
  std::string error;  // for kUsageError, without the hint
};

// Ends each usage error in the table. It is kept once here so that a change of its wording touches
// one line, though the last test spells the whole message out.
constexpr std::string_view kHint = " (try 'applicants --help')";

TEST(CommandLine, ReadsEachFormAndRefusesTheRest) {
  // Rows that differ in one argument pin down the order of the checks. "stray" alone is an error
  // but "stray --version" is kVersion, so a surplus argument is refused only after the options are
  // read. A shortened name is reported in full: "--vers=2" complains of '--version'. Control bytes
  // in an argument come back as escapes, a tab as \x09, so that a message cannot send codes to the
  // terminal. The advice about "--" quotes a name with a blank in it and cuts the rest of the line
  // to "...".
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
      // GNU behaviour: the short forms, any unambiguous start of a long name, "--".
      {{"-h"}, Action::kHelp, {}, ',', ""},
      {{"-V", "--bogus"}, Action::kVersion, {}, ',', ""},
      {{"--vers"}, Action::kVersion, {}, ',', ""},
      {{"--he"}, Action::kHelp, {}, ',', ""},
      {{"--exp", "csv", "--deli=;", "-"}, Action::kExport, {"-"}, ';', ""},
      {{"--imp=csv", "-", "--", "-o"}, Action::kImport, {"-", "-o"}, ',', ""},
      {{"--ch", "--", "-V"}, Action::kCheck, {"-V"}, ',', ""},
      {{"--bogus"}, Action::kUsageError, {}, ',', "unknown option '--bogus'"},
      {{"--bogus=1"}, Action::kUsageError, {}, ',', "unknown option '--bogus'"},
      {{"-x"}, Action::kUsageError, {}, ',', "unknown option '-x'"},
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
       "unknown format 'xml' for --export (csv, xlsx or html)"},
      {{"--serve", "--public", "a", "b"}, Action::kServe, {"a", "b"}, ',', ""},
      {{"--serve"}, Action::kUsageError, {}, ',', "--serve needs a SOURCE"},
      {{"--serve", "a", "b", "c"}, Action::kUsageError, {}, ',', "unexpected argument 'c'"},
      {{"--export", "html", "a"}, Action::kUsageError, {}, ',', "--export html needs -o DIR"},
      {{"--listen", "h:1"}, Action::kUsageError, {}, ',', "--listen applies only to --serve"},
      {{"--export", "csv", "--public", "a"},
       Action::kUsageError,
       {},
       ',',
       "--public applies only to --serve and --export html"},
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
       "only one of --check, --export, --import and --serve may be given"},
      {{"--import", "xlsx", "a", "b"},
       Action::kUsageError,
       {},
       ',',
       "unknown format 'xlsx' for --import (the one format is csv)"},
      {{"--import", "csv", "--bom", "a", "b"},
       Action::kUsageError,
       {},
       ',',
       "--bom applies only to --export"},
      {{"--export", "xlsx", "--delimiter", ";", "a"},
       Action::kUsageError,
       {},
       ',',
       "--delimiter applies only to --export csv"},
      {{"--export", "csv", "--dry-run", "a"},
       Action::kUsageError,
       {},
       ',',
       "--dry-run applies only to --import"},
      {{"--d", ";"},
       Action::kUsageError,
       {},
       ',',
       "option '--d' is ambiguous: '--delimiter' or '--dry-run'"},
      {{"--i=csv"},
       Action::kUsageError,
       {},
       ',',
       "option '--i' is ambiguous: '--import' or '--ignore-unknown-columns'"},
      {{"-o"}, Action::kUsageError, {}, ',', "option '-o' needs an argument"},
      {{"--output"}, Action::kUsageError, {}, ',', "option '--output' needs an argument"},
      {{"--vers=2"}, Action::kUsageError, {}, ',', "option '--version' takes no argument"},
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
      // A tool reads the store it is given as its FILE; --store beside it would pass for it.
      {{"--store", "sqlite:list.db"}, Action::kRunProgram, {}, ',', ""},
      {{"--check", "a.dat", "--store", "sqlite:list.db"},
       Action::kUsageError,
       {},
       ',',
       "--store applies only to the full-screen program"},
      {{"--store=sqlite:list.db", "--export", "csv", "a.dat"},
       Action::kUsageError,
       {},
       ',',
       "--store applies only to the full-screen program"},
      {{"--import", "csv", "in.csv", "out.dat", "--sto", "sqlite:list.db"},
       Action::kUsageError,
       {},
       ',',
       "--store applies only to the full-screen program"},
      {{"--copy", "a.dat", "sqlite:list.db", "--store", "sqlite:list.db"},
       Action::kUsageError,
       {},
       ',',
       "--store applies only to the full-screen program"},
      // A file whose name begins with '-' is no option: the line says how to pass it.
      {{"--check", "-weird.dat"},
       Action::kUsageError,
       {},
       ',',
       "unknown option '-w' in '-weird.dat'; a file whose name begins with '-' goes after "
       "'--': applicants --check -- -weird.dat"},
      {{"--import", "csv", "--exp.csv", "out.dat"},
       Action::kUsageError,
       {},
       ',',
       "unknown option '--exp.csv'; a file whose name begins with '-' goes after '--': "
       "applicants --import csv -- --exp.csv out.dat"},
      {{"--check", "-a b.dat", "-o", "x"},
       Action::kUsageError,
       {},
       ',',
       "unknown option '-a' in '-a b.dat'; a file whose name begins with '-' goes after '--': "
       "applicants --check -- '-a b.dat' ..."},
      {{"--check", "--", "-weird.dat", "--help"},
       Action::kCheck,
       {"-weird.dat", "--help"},
       ',',
       ""},
      {{"--export", "csv", "--encoding", "koi8-r", "a"},
       Action::kUsageError,
       {},
       ',',
       "--encoding takes utf-8, cp1251 or cp866, not 'koi8-r'"},
      {{"--export", "xlsx", "--encoding", "cp1251", "a"},
       Action::kUsageError,
       {},
       ',',
       "--encoding applies only to --export and --import csv"},
      {{"--export", "csv", "--bom", "--encoding", "cp1251", "a"},
       Action::kUsageError,
       {},
       ',',
       "--bom goes only with UTF-8, not --encoding cp1251"},
      {{"--check", "a", "--force"},
       Action::kUsageError,
       {},
       ',',
       "--force applies only to --import"},
      {{"--export", "csv", "--allow-question-marks", "a"},
       Action::kUsageError,
       {},
       ',',
       "--allow-question-marks applies only to --import"},
  };
  for (const auto& c : cases) {
    std::string shown = "applicants";
    // Joins the arguments with blanks and without quoting, so "-a b.dat" looks like two arguments
    // in a failure's trace.
    for (const auto a : c.args) shown.append(" ").append(a);
    SCOPED_TRACE(shown);
    const Command got = parse_command_line(c.args);
    EXPECT_EQ(got.action, c.action);
    if (c.action == Action::kUsageError) {
      // The whole message is compared. For --bogus it is "applicants: unknown option '--bogus'
      // (try 'applicants --help')", with no line end; that appears only once run_command prints
      // it.
      EXPECT_EQ(got.error, std::string("applicants: ").append(c.error).append(kHint));
    } else {
      // Files keep the order of the line. The first "--" is dropped and what follows is taken as
      // it stands: "--check -- --help -" gives "--help" and "-".
      EXPECT_EQ(got.files, c.files);
      EXPECT_EQ(got.delimiter, c.delimiter);
    }
  }
}

TEST(CommandLine, TakesTheModifiersOfEachAction) {
  const std::vector<std::string_view> exporting = {"--export=xlsx", "-o", "out.xlsx", "bit.dat"};
  Command c = parse_command_line(exporting);
  // ASSERT, because the fields below mean little if the line was refused; the parser's own message
  // then tells why.
  ASSERT_EQ(c.action, Action::kExport) << c.error;
  EXPECT_EQ(c.format, Format::kXlsx);
  EXPECT_EQ(c.output, "out.xlsx");
  EXPECT_EQ(c.files, std::vector<std::string>{"bit.dat"});

  // Two modifiers stand before --export here, so whether a modifier suits the action can be judged
  // only once the whole line is read. "--spreadsheet" is a shortened --spreadsheet-safe.
  const std::vector<std::string_view> csv = {"--spreadsheet", "--bom",      "--export",
                                             "csv",           "--output=-", "bit.dat"};
  c = parse_command_line(csv);
  ASSERT_EQ(c.action, Action::kExport) << c.error;
  EXPECT_EQ(c.format, Format::kCsv);
  EXPECT_TRUE(c.bom);
  EXPECT_TRUE(c.spreadsheet_safe);
  // The parser hands "-" on as plain text, with no file name put in its place.
  EXPECT_EQ(c.output, "-");

  // Each shortened name is just long enough to be unique: "--ign" is accepted where "--i" would
  // also fit --import, and "--dry" where "--d" would also fit --delimiter. The lone "-" is a file,
  // not an option.
  const std::vector<std::string_view> importing = {
      "--import", "csv", "--dry", "--ign", "--enc=cp866", "--allow", "--force", "-", "out.dat"};
  c = parse_command_line(importing);
  ASSERT_EQ(c.action, Action::kImport) << c.error;
  EXPECT_TRUE(c.dry_run);
  EXPECT_TRUE(c.ignore_unknown_columns);
  EXPECT_EQ(c.encoding, Encoding::kCp866);
  EXPECT_TRUE(c.allow_question_marks);
  EXPECT_TRUE(c.force);
  // Not given on this line, so it must be false although the line before set it.
  EXPECT_FALSE(c.bom);
  EXPECT_EQ(c.files, (std::vector<std::string>{"-", "out.dat"}));

  // A second line read by the same process starts afresh.
  const std::vector<std::string_view> plain = {"--check", "a"};
  c = parse_command_line(plain);
  EXPECT_EQ(c.files, std::vector<std::string>{"a"});
  // The import line above set --dry-run and cp866. A parser that kept state between calls would
  // show it in this check or the next.
  EXPECT_FALSE(c.dry_run);
  EXPECT_EQ(c.encoding, Encoding::kUtf8);
}

TEST(CommandLine, HelpNamesEveryOptionWithinEightyColumnsAndEndsWithWhereToReportFaults) {
  const std::string help = help_text();
  // start is the offset of the line being read; the loop ends when it reaches the size, just past
  // the final line end.
  std::size_t start = 0;
  std::string last;
  while (start < help.size()) {
    // Must be an ASSERT: without a line end, end would be npos, end + 1 would wrap round to 0 and
    // the loop would start over for ever.
    const std::size_t end = help.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the help ends without a line end";
    last = help.substr(start, end - start);
    // size() counts bytes, which equals columns only while the help is plain ASCII.
    EXPECT_LE(last.size(), 80U) << last;
    start = end + 1;
  }
  // After the loop last holds the final line, without its line end. An empty help leaves it empty
  // and fails here.
  EXPECT_TRUE(last.starts_with("Report bugs to: ")) << last;
  EXPECT_NE(last.find('@'), std::string::npos) << last;
  // The blanks and the line end around a name are part of the search. " --bom " cannot be found
  // inside a longer option, and "--ignore-unknown-columns" has to end its line.
  for (const std::string_view option :
       {"  -h, --help ", "  -V, --version ", "  -o, --output OUT ", " --check FILE...",
        " --export csv|xlsx|html FILE", " --serve SOURCE [STUDENTS]",
        " --import csv IN.csv OUT.dat", " --delimiter ';' ", " --bom ", " --spreadsheet-safe ",
        " --dry-run ", " --ignore-unknown-columns\n"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndMistakesToStandardError) {
  // One command line with the exit status and the text expected on each stream. A mistake in the
  // line gives status 2, help and version give 0.
  struct Run {
    std::vector<std::string_view> args;
    int status;
    std::string out;  // the first line
    // Compared in full, line end included; "" means that nothing may reach standard error.
    std::string err;
  };
  const std::vector<Run> runs = {
      {{"--help"}, 0, "Usage: applicants", ""},
      {{"--version"}, 0, "applicants " + std::string(version()), ""},
      {{"-V"}, 0, "applicants " + std::string(version()), ""},
      {{"-h"}, 0, "Usage: applicants", ""},
      {{"--bogus"}, 2, "", "applicants: unknown option '--bogus' (try 'applicants --help')\n"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.args[0]);
    // Fresh streams for each run, so that no text of an earlier run is compared again.
    std::ostringstream out, err;
    Streams streams{out, err};
    EXPECT_EQ(run_command(parse_command_line(r.args), streams), r.status);
    // With nothing printed find gives npos, substr returns the empty text and it matches an out of
    // "".
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), r.out);
    EXPECT_EQ(err.str(), r.err);
  }
  // npos means that no character other than a digit or a dot was found, so "1.2" passes and
  // "1.2-rc1" does not.
  EXPECT_TRUE(std::string(version()).find_first_not_of("0123456789.") == std::string::npos);
}

}  // namespace
}  // namespace applicants::cli
