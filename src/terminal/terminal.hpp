#pragma once
// What the console needs of a terminal: show a screen, deliver keys, sound a tone.
// Back ends: ScriptedTerminal (tests) and PosixTerminal (people).

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "terminal/screen.hpp"

namespace applicants {

// A key as the PC keyboard delivers it: a CP866 character (ch != 0), or an extended key
// (ch == 0) with its scan code.
struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  friend bool operator==(Key, Key) = default;
};

// PC scan codes of the extended keys the system knows.
namespace scan {
inline constexpr std::uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F,
                              kF6 = 0x40, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44,
                              kF11 = 0x85, kF12 = 0x86, kHome = 0x47, kUp = 0x48, kPgUp = 0x49,
                              kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51,
                              kIns = 0x52, kDel = 0x53, kCtrlLeft = 0x73, kCtrlRight = 0x74;
}  // namespace scan

// Character codes of the keys that are not printable characters.
namespace keycode {
inline constexpr std::uint8_t kEnter = 0x0D, kCtrlEnter = 0x0A, kEsc = 0x1B, kTab = 0x09,
                              kBackspace = 0x08, kCtrlBackspace = 0x7F;
}  // namespace keycode

using Clock = std::chrono::steady_clock;

// Thrown by next_key() when the terminal is gone (hang-up) or the program was asked to end
// (SIGTERM, SIGINT from outside, ...). It unwinds to main, whose terminal object gives the
// terminal back; the program then exits with exit_status().
class TerminalClosed : public std::runtime_error {
 public:
  explicit TerminalClosed(int exit_status)
      : std::runtime_error("terminal closed"), exit_status_(exit_status) {}
  int exit_status() const { return exit_status_; }

 private:
  int exit_status_;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Makes `screen` what the operator sees. `cursor` is the text cursor in absolute screen
  // cells, or nullopt to hide it. Called only when the console is about to wait.
  virtual void show(const Screen& screen, std::optional<Position> cursor) = 0;

  // The next key, waiting until `deadline` (forever when nullopt). nullopt when the deadline
  // passed first.
  virtual std::optional<Key> next_key(std::optional<Clock::time_point> deadline) = 0;

  // Starts a tone of `hz` Hz lasting `centiseconds`. Does not wait: the console waits out the
  // length itself with next_key(), so keys typed meanwhile are kept.
  virtual void tone(int hz, int centiseconds) = 0;

  // Now, on the clock that next_key() deadlines use.
  virtual Clock::time_point now() { return Clock::now(); }

  // UTF-8 lines to print on standard error once the terminal has been given back (the fatal
  // error report, so it stays readable in the shell).
  virtual void leave_message(const std::vector<std::string>& utf8_lines) { (void)utf8_lines; }
};

}  // namespace applicants
