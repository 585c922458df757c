#include <cstdio>
#include <exception>

#include "app/program.hpp"
#include "terminal/posix_terminal.hpp"

int main() {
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
