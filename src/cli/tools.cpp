#include "cli/tools.hpp"

#include "cli/store_tools.hpp"

namespace applicants::cli {
namespace {

constexpr std::string_view kHelp =
    "Usage: applicants\n"
    "  or:  applicants --check FILE...\n"
    "  or:  applicants --export csv [--delimiter ';'] FILE\n"
    "  or:  applicants --import csv IN.csv OUT.dat\n"
    "  or:  applicants --copy FROM TO\n"
    "  or:  applicants --store URI\n"
    "With no arguments, run the full-screen admissions-office program on this\n"
    "terminal; it loads bit.dat from the current directory at start.\n"
    "\n"
    "  --check FILE...        read each data file as the program loads it and print\n"
    "                         'FILE: N records' or 'FILE:LINE: error NUMBER: reason'\n"
    "  --export csv FILE      write the records of a data file to standard output as\n"
    "                         UTF-8 CSV with a header row (RFC 4180, CR LF)\n"
    "  --delimiter ';'        separate the exported fields by ';' instead of ','\n"
    "  --import csv IN OUT    save the records of a CSV file (as --export writes it,\n"
    "                         ',' or ';') as the data file OUT, replaced in one step\n"
    "  --copy FROM TO         copy the records of FROM to TO, each a data file or a\n"
    "                         store; TO is replaced in one step\n"
    "  --store URI            run the program on a shared store: sqlite:PATH, or\n"
    "                         postgresql://... (also APPLICANTS_STORE); --check and\n"
    "                         --export take a store URI where they take a FILE\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status: 0 when all went well; 1 for a CSV file --import refuses; 2 for a\n"
    "wrong command line; otherwise the program's error number modulo 256, e.g. 3\n"
    "(error 1027) for a file that cannot be opened, 83 (error 1107) for a line that\n"
    "is not a record of the file's kind.\n"
    "\n"
    "The CSV columns, the keys and the environment: man applicants\n";

}  // namespace

std::string_view version() { return APPLICANTS_VERSION; }

int run_command(const Command& command, Streams& streams, FileLayer& layer) {
  switch (command.action) {
    case Action::kHelp: streams.out << kHelp; return finish_output(streams, 0);
    case Action::kVersion:
      streams.out << "applicants " << version() << '\n';
      return finish_output(streams, 0);
    case Action::kUsageError: streams.err << command.error << '\n'; return kUsageStatus;
    case Action::kCheck: return check_files(command.files, streams, layer);
    case Action::kExport: return export_csv(command.files[0], command.delimiter, streams, layer);
    case Action::kImport:
      return import_csv_file(command.files[0], command.files[1], streams, layer);
    case Action::kCopy: return copy_records(command.files[0], command.files[1], streams, layer);
    case Action::kRunProgram: break;
  }
  return kUsageStatus;
}

}  // namespace applicants::cli
