/*
 * Reads the command line and sends it one of four ways: serving pages, exporting HTML pages,
 * running a command-line tool, or running the full-screen program. For the last, the shared store
 * is opened while standard error is still an ordinary terminal, and its ownership then passes
 * through run_program() to run(). Whichever way is taken, its result becomes the exit status.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/program.hpp"
#include "base/messages.hpp"
#include "cli/command_line.hpp"
#include "cli/language.hpp"
#include "cli/printable_text.hpp"
#include "cli/tools.hpp"
#include "store/store.hpp"
#include "terminal/posix_terminal.hpp"
#include "web/server.hpp"

namespace {

using applicants::cli::Action;
using applicants::cli::Command;

int serve_pages(const Command& command) {
  applicants::web::ServeOptions options;
  options.listen = command.listen;
  options.is_public = command.is_public;
  options.quiet = command.quiet;
  // Relies on the parsed command holding at least one file; a second, when given, is the
  // students'.
  options.source = command.files[0];
  if (command.files.size() > 1) options.students = command.files[1];
  return applicants::web::serve(options, std::cerr);
}

int export_pages(const Command& command) {
  applicants::web::ExportHtmlOptions options;
  options.directory = command.output;
  options.is_public = command.is_public;
  options.source = command.files[0];
  if (command.files.size() > 1) options.students = command.files[1];
  return applicants::web::export_html(options, std::cerr);
}

std::string store_uri_of(const Command& command) {
  std::string store_uri = command.store;
  // A store named on the command line wins over the environment. The pointer is tested because
  // getenv() returns null for an unset variable, from which a string must not be built; a variable
  // set to nothing counts as no store.
  if (store_uri.empty()) {
    if (const char* env = std::getenv("APPLICANTS_STORE")) store_uri = env;
  }
  return store_uri;
}

// Names a store that cannot be opened; where a missing SQLite list is why, says how one is made.
void tell_store_refused(const Command& command, const applicants::store::StoreError& e) {
  std::fprintf(stderr, "applicants: %s\n", applicants::cli::printable(e.what()).c_str());
  if (!command.create && e.cause() == applicants::store::Cause::kNoList) {
    std::fputs(_("applicants: a new list is made only when asked: add --create\n"), stderr);
  }
}

void tell_store_cautions(const applicants::store::Store& store) {
  for (const std::string& line : store.cautions()) {
    std::fputs(
        applicants::worded(_("applicants: warning: {0}\n"), {applicants::cli::printable(line)})
            .c_str(),
        stderr);
  }
}

// A shared store is reached before anything is drawn: one that cannot be is named on
// standard error, and the program does not start (the exit status is returned).
std::optional<int> open_shared_store(const Command& command,
                                     std::unique_ptr<applicants::store::Store>& store) {
  const std::string store_uri = store_uri_of(command);
  if (store_uri.empty()) {
    // No store is a normal start on the in-memory base: nullopt lets the program go on with
    // `store` still null. Only --create, which has nothing to act on then, makes it a usage error.
    if (!command.create) return std::nullopt;
    std::fputs(_("applicants: --create needs a store: --store URI or APPLICANTS_STORE\n"), stderr);
    return applicants::cli::kUsageStatus;
  }
  try {
    store = applicants::store::open_store(store_uri, command.create
                                                         ? applicants::store::Open::kCreate
                                                         : applicants::store::Open::kExisting);
  } catch (const applicants::store::StoreError& e) {
    tell_store_refused(command, e);
    return 1;
  }
  // Told now, since the program's windows are about to take over the screen.
  tell_store_cautions(*store);
  return std::nullopt;
}

int run_program(std::unique_ptr<applicants::store::Store> store) {
  applicants::cli::use_program_language();
  std::string farewell;
  try {
    // Declared outside the block so that it outlives the terminal. The block's end destroys the
    // terminal object, which gives the screen back; only then is the farewell printed, or it would
    // land among the windows. An exception unwinds the same block, so the handlers below write to
    // a restored terminal too.
    int status = 0;
    {
      applicants::PosixTerminal terminal;
      status = applicants::run(terminal, std::move(store), farewell);
    }
    if (!farewell.empty()) std::fprintf(stderr, "%s\n", farewell.c_str());
    return status;
  } catch (const applicants::TerminalClosed& closed) {
    // The lines about unsaved work were already handed to leave_message() inside run(), so only
    // the status is left to pass on: a lost terminal counts as SIGHUP, 128 + 1 = 129.
    return closed.exit_status();
  } catch (const std::bad_alloc&) {
    // Out of memory where run() cannot tell (taking over the terminal): its words, directly.
    for (const std::string_view line : applicants::kInsufficientMemoryLines) {
      // Written by length straight from the constants, so no string is built when memory has just
      // run out. The first two lines are empty and give only their line breaks.
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fputc('\n', stderr);
    }
    return applicants::kInsufficientMemoryStatus;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "applicants: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is read before anything touches the terminal, so the tools work where
  // there is none.
  applicants::cli::use_users_language();
  Command command;
  try {
    command = applicants::cli::parse_command_line(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs(_("applicants: out of memory\n"), stderr);
    return applicants::cli::kOutOfMemoryStatus;
  }
  if (command.action == Action::kServe) return serve_pages(command);
  // Only an HTML export goes this way; an export in another format falls through to run_command()
  // below.
  if (command.action == Action::kExport && command.format == applicants::cli::Format::kHtml) {
    return export_pages(command);
  }
  if (command.action != Action::kRunProgram) {
    applicants::cli::Streams streams{std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1,
                                     STDIN_FILENO};
    return applicants::cli::run_command(command, streams);
  }
  std::unique_ptr<applicants::store::Store> store;
  // Tests whether a status is there, not its value: any status, even 0, would stop the start. An
  // opened store and no store at all both come back as nullopt.
  if (const auto refused = open_shared_store(command, store)) return *refused;
  return run_program(std::move(store));
}
