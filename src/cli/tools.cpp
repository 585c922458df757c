/*
 * Carries out a parsed command and turns its outcome into an exit status. run_command wraps
 * run_tool, which answers help, version and usage errors itself and passes the other tools their
 * files and an options struct filled from the command. The streams and the file layer come from
 * the caller and are handed through.
 */
#include "cli/tools.hpp"

#include <new>

#include "base/messages.hpp"
#include "cli/store_tools.hpp"

namespace applicants::cli {
namespace {

constexpr std::string_view kCopyright = "Copyright (C) 2026 The applicants authors.\n";
// N_ only marks the text for translation; the lookup happens through _ when it is printed.
constexpr const char* kLicence =
    N_("License: MIT <https://opensource.org/licenses/MIT>.\n"
       "This is free software: you are free to change and redistribute it.\n"
       "There is NO WARRANTY, to the extent permitted by law.\n");

// REQUIRES: as many entries in command.files as the action indexes, one for export and two for
// import or copy, since nothing here checks the count.
int run_tool(const Command& command, Streams& streams, FileLayer& layer) {
  switch (command.action) {
    case Action::kHelp: streams.out << help_text(); return finish_output(streams, 0);
    case Action::kVersion:
      streams.out << "applicants " << version() << '\n' << kCopyright << _(kLicence);
      return finish_output(streams, 0);
    case Action::kUsageError: streams.err << command.error << '\n'; return kUsageStatus;
    case Action::kCheck: return check_files(command.files, streams, layer);
    case Action::kExport: {
      ExportOptions options;
      options.xlsx = command.format == Format::kXlsx;
      options.csv.delimiter = command.delimiter;
      options.csv.spreadsheet_safe = command.spreadsheet_safe;
      options.bom = command.bom;
      options.output = command.output;
      options.encoding = command.encoding;
      return export_data(command.files[0], options, streams, layer);
    }
    case Action::kImport: {
      ImportOptions options;
      options.dry_run = command.dry_run;
      options.csv.ignore_unknown_columns = command.ignore_unknown_columns;
      options.encoding = command.encoding;
      options.allow_question_marks = command.allow_question_marks;
      options.force = command.force;
      return import_csv_file(command.files[0], command.files[1], streams, layer, options);
    }
    case Action::kCopy: return copy_records(command.files[0], command.files[1], streams, layer);
    // The web view is started by the program itself, above this layer.
    case Action::kServe:
    case Action::kRunProgram: break;
  }
  // Reached by the two actions that break out of the switch; the other cases return their own
  // status.
  return kUsageStatus;
}

}  // namespace

std::string_view version() { return APPLICANTS_VERSION; }

// Only std::bad_alloc is turned into a status; another exception passes on to the caller. The try
// block encloses the whole tool, so its local objects are destroyed before the message is written.
int run_command(const Command& command, Streams& streams, FileLayer& layer) {
  try {
    return run_tool(command, streams, layer);
  } catch (const std::bad_alloc&) {
    // Whatever was being built is dropped on the way here, so there is room for the line.
    streams.err << _("applicants: out of memory\n");
    return kOutOfMemoryStatus;
  }
}

}  // namespace applicants::cli
