#pragma once
// Errors the system does not handle: they end the program through the fatal error report.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_numbers.hpp"
#include "terminal/screen.hpp"

namespace applicants {

// Thrown by fatal_error(); caught once at the top, which shows the report and exits with
// number % 256. `detail` (CP866) says what and where: a file and line, an operation.
class FatalError : public std::runtime_error {
 public:
  FatalError(int number, std::string detail);
  int number() const { return number_; }
  const std::string& detail() const { return detail_; }
  // The place in the program the number comes from, shown as "Pos:" in the report.
  int position() const;

 private:
  int number_;
  std::string detail_;
};

// Draws the report for `error` over whatever `screen` shows, from the bottom row, scrolling
// the whole screen at each line break, and returns its lines as UTF-8 for the shell. The
// console then waits for one key and ends with number % 256.
std::vector<std::string> draw_fatal_report(Screen& screen, const FatalError& error);

}  // namespace applicants
