#pragma once
// The terminal for people: raw mode on /dev/tty, the alternate screen, PC colours mapped to
// ANSI, CP866 glyphs out as UTF-8, keys of the common terminals decoded to PC keys.

#include <memory>

#include "terminal/terminal.hpp"

namespace applicants {

class PosixTerminal : public Terminal {
 public:
  // Takes over the controlling terminal. Throws std::runtime_error when there is none.
  PosixTerminal();
  // Gives the terminal back as it was, then prints the leave_message() lines on stderr.
  ~PosixTerminal() override;

  void show(const Screen& screen, std::optional<Position> cursor) override;
  std::optional<Key> next_key(std::optional<Clock::time_point> deadline) override;
  void tone(int hz, int centiseconds) override;
  void leave_message(const std::vector<std::string>& utf8_lines) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace applicants
