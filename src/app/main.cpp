#include <cstdio>
#include <exception>
#include <new>

#include "app/program.hpp"
#include "terminal/posix_terminal.hpp"

int main() {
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
