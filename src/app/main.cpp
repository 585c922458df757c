#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>

#include "app/program.hpp"
#include "cli/command_line.hpp"
#include "cli/tools.hpp"
#include "terminal/posix_terminal.hpp"

int main(int argc, char** argv) {
  // The command line is read before anything touches the terminal, so the tools work where
  // there is none.
  applicants::cli::Command command;
  try {
    command = applicants::cli::parse_command_line(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("applicants: out of memory\n", stderr);
    return applicants::cli::kOutOfMemoryStatus;
  }
  if (command.action != applicants::cli::Action::kRunProgram) {
    applicants::cli::Streams streams{std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1,
                                     STDIN_FILENO};
    return applicants::cli::run_command(command, streams);
  }
  try {
    applicants::PosixTerminal terminal;
    return applicants::run(terminal);
  } catch (const applicants::TerminalClosed& closed) {
    return closed.exit_status();
  } catch (const std::bad_alloc&) {
    // Out of memory where run() cannot tell (taking over the terminal): its words, directly.
    for (const std::string_view line : applicants::kInsufficientMemoryLines) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fputc('\n', stderr);
    }
    return applicants::kInsufficientMemoryStatus;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "applicants: %s\n", e.what());
    return 1;
  }
}
