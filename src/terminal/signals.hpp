#pragma once
// The signals of a program that holds the terminal. Part of the POSIX back end, which alone
// includes it.
//
// Every signal whose default action ends the process is an end request (a hang-up, a
// termination, an interrupt, a quit, the user and real-time signals, a timer's or a limit's,
// a crash signal sent by another process): noted, and seen by the key wait, which ends the
// run; the program writes its recovery files and gives the terminal back. However many
// signals bring it, it is one request: those that follow the first are counted and change
// nothing, so that the recovery write always finishes (a closed window sends two hang-ups, a
// logout a termination and a hang-up). Only a third request once kForcedEndAfter has passed
// since the first ends the program at once, for a program stuck on its way out. A broken
// pipe or a file over the size limit that this process's own write met is no request: the
// write fails, and says so.
//
// A real fault (or abort()) gives the terminal back with bytes prepared in advance and ends
// the process by its signal, with nothing written: memory may be broken by then. A stop
// (SIGTSTP, SIGTTIN, SIGTTOU) gives the terminal back and a continue takes it again, once
// the program is in the foreground.
//
// A signal ignored when the program starts (nohup, `trap ''`, a background job) stays
// ignored, the faults aside. A process has one controlling terminal: the handlers serve one
// terminal at a time, between install() and uninstall().

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace applicants::signals {

// How long the program may take to end after the first request before a third one ends it
// at once.
inline constexpr std::chrono::seconds kForcedEndAfter{5};

// Whether the `requests`-th end request, `since_first` after the first, ends the program at
// once rather than being held.
constexpr bool forced_end(int requests, std::chrono::milliseconds since_first) {
  return requests >= 3 && since_first >= kForcedEndAfter;
}

// What the handlers need to give the terminal back and to take it again. A handler may not
// allocate: install() copies the byte strings into fixed buffers, which cut them at
// kMaxModeBytes.
struct HandledTerminal {
  int tty = -1;
  int wake_fd = -1;  // a byte is written here for each noted signal, so the key wait returns
  termios saved{};   // the modes as found
  termios raw{};     // the program's modes
  std::string_view enter;
  std::string_view leave;
};
inline constexpr std::size_t kMaxModeBytes = 160;

// Writes all of `bytes` to `fd` (a terminal), as a handler may: write() alone, retried when
// a signal cuts it short; given up when the terminal is gone, where nothing more can be shown.
void write_all(int fd, std::string_view bytes);

// Whether install() has been called without uninstall().
bool installed();

// REQUIRES: !installed(). Installs the handlers for `terminal`, which is not entered yet;
// its descriptors stay open until uninstall().
void install(const HandledTerminal& terminal);

// Takes the terminal: the program's modes, then the enter bytes.
void enter_terminal();

// Gives the terminal back if it is taken (the leave bytes, drained; the modes as found, with
// the keys typed meanwhile dropped, so none reaches the shell), then puts back the signals'
// dispositions as found. After an end request the end signals stay blocked from here on: a
// late one may no longer end the program by its default action before it exits with
// 128 + the first; and a continue that comes meanwhile may not keep a leak check at exit
// waiting for the program to stop.
void uninstall();

// The first end request's signal since install(); 0 while there is none.
int end_request();

// After uninstall(): where the end request was a crash signal from outside, ends the
// process by it (its default action), now that the work is kept; otherwise returns.
void end_by_crash_signal();

// Whether the terminal is in the program's modes with its screen up: not while stopped, nor
// while continued in the background, when nothing may be drawn.
bool terminal_taken();

// A lost terminal counts as a hang-up: notes one unless a request came first. Returns the
// signal of the request the program now ends by.
int note_terminal_lost();

// Whether a resize or a continue awaits a full redraw.
bool redraw_due();
// Whether the terminal was resized, or the program continued after a stop, since the last
// call; each call clears what it reports.
bool take_resized();
bool take_resumed();

}  // namespace applicants::signals
