#pragma once
// The top of the program: main window, start-up load, main menu, dispatch, exit.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/base.hpp"
#include "console/console.hpp"
#include "files/file_ledger.hpp"
#include "list/applicant_list.hpp"
#include "store/store.hpp"
#include "terminal/terminal.hpp"

namespace applicants {

// Memory the program takes before anything else and holds back for the fatal report, which
// it is given back to once the bases have taken all there is; far more than the report and
// one frame of it need.
inline constexpr std::size_t kStartupReserve = std::size_t{1} << 20;

// The exit status when the program cannot get the memory it needs to start.
inline constexpr int kInsufficientMemoryStatus = 1;

// What the program leaves on the terminal then, one line each: two line breaks,
// "Insufficient memory" and a line break.
inline constexpr std::string_view kInsufficientMemoryLines[] = {"", "", "Insufficient memory"};

// Runs the whole program on `terminal` and returns its exit status: 0 after choice 7, the
// error number % 256 after the fatal report, kInsufficientMemoryStatus (with
// kInsufficientMemoryLines left on the terminal and no window shown) when the memory
// it needs to start, the main window included, is not there.
// After the start-up load, each recovery file newer than its data file is announced.
// When the terminal ends the run (TerminalClosed: an end signal, or the terminal lost, which
// counts as a hang-up, status 128 + SIGHUP), each base with changes not saved is written to
// its recovery file first, with nothing shown, and the exception goes on to the caller; a
// base that went to another recovery name, or to none, is named on standard error once the
// terminal is given back (Terminal::leave_message).
// With a `store` (opened before the terminal was taken), on its shared list: start-up reads
// it, every change is committed there, and the list catches up before each main-menu
// command; without one (null), on the in-memory base alone. Changes still waiting for the store
// when the program ends (choice 7, or ended from outside) go to the recovery file; what the
// operator should then read on standard error, once the terminal is given back, is left in
// `farewell`. Throws store::StoreError when the start-up read fails.
int run(Terminal& terminal, std::unique_ptr<store::Store> store, std::string& farewell);

// The main menu, until the operator chooses 7; the loads and saves note themselves in
// `ledger`. The commands read the applicants in list.base() and change them only through
// `list`; the students are theirs to change.
void main_menu(Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list);

}  // namespace applicants
