#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>

#include "app/program.hpp"
#include "cli/command_line.hpp"
#include "cli/tools.hpp"
#include "terminal/posix_terminal.hpp"

int main(int argc, char** argv) {
  // The command line is read before anything touches the terminal, so the tools work where
  // there is none.
  const abit::cli::Command command = abit::cli::parse_command_line(argc, argv);
  if (command.action != abit::cli::Action::kRunProgram) {
    abit::cli::Streams streams{std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1};
    return abit::cli::run_command(command, streams);
  }
  try {
    abit::PosixTerminal terminal;
    return abit::run(terminal);
  } catch (const abit::TerminalClosed& closed) {
    return closed.exit_status();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "applicants: %s\n", e.what());
    return 1;
  }
}
