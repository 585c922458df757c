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
  } catch (const std::bad_alloc&) {
    // Out of memory where run() cannot tell (taking over the terminal): its words, directly.
    for (const std::string_view line : abit::kInsufficientMemoryLines) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fputc('\n', stderr);
    }
    return abit::kInsufficientMemoryStatus;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "applicants: %s\n", e.what());
    return 1;
  }
}
