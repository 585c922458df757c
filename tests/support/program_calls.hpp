#pragma once
// The program's top as it runs without a store, for the tests and benchmarks that start at the
// main menu or at the whole run: the same calls the program makes, with the ledger and the list
// it would make for them.

#include <string>

#include "app/program.hpp"
#include "files/file_ledger.hpp"
#include "list/applicant_list.hpp"

namespace applicants::test {

// The main menu on `bases` alone, with a ledger of its own as at the start of a run.
inline void main_menu(Console& console, Bases& bases) {
  FileLedger ledger(bases);
  ApplicantList alone(bases.applicants);
  applicants::main_menu(console, bases.students, ledger, alone);
}

// The whole run on `terminal` with no store; its exit status.
inline int run(Terminal& terminal) {
  std::string farewell;
  return applicants::run(terminal, nullptr, farewell);
}

}  // namespace applicants::test
