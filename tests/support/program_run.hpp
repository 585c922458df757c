#pragma once
// The built program run as a tool: no terminal (a session of its own, so no /dev/tty),
// standard input from /dev/null, its output read through pipes. Small outputs only:
// standard output is read to its end before standard error.

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

namespace applicants::test {

struct ProgramOutcome {
  int status = -1;  // the exit status; 128 + the signal that ended it
  std::string out, err;
};

struct ProgramRun {
  rlim_t memory = 0;  // the address space the program may take, in bytes; 0 for no limit
  // APPLICANTS_STORE as the program sees it; nullopt: unset.
  std::optional<std::string> store_env;
  // LANG as the program sees it, with LC_ALL, LC_MESSAGES and LANGUAGE unset; the catalogues
  // are the build tree's.
  std::string language = "C";
  // true: APPLICANTS_LOCALEDIR unset, so that the program finds the catalogues itself.
  bool own_catalogues = false;
  // HOME as the program sees it; nullopt: an empty directory of the run's own, removed after
  // it, so that no recovery file from another run is ever announced.
  std::optional<std::string> home;
};

// Runs `binary` with `args`.
ProgramOutcome run_program(const std::string& binary, std::vector<std::string> args,
                           const ProgramRun& run = {});

}  // namespace applicants::test
