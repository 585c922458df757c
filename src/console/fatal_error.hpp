#pragma once
// Errors the system does not handle: they end the program through the fatal error report.

#include <stdexcept>
#include <string>
#include <string_view>

namespace abit {

// Error numbers of the system.
namespace err {
inline constexpr int kWindowGeometry = 1000;  // open_window outside the screen or too small
inline constexpr int kCursorOutside = 1001;   // set_cursor outside the interior
inline constexpr int kOutOfMemory = 1002;     // no memory for a record
inline constexpr int kLineTooLong = 1003;     // data file line longer than the line buffer
inline constexpr int kWindowNumber = 1015;    // window number outside 1..127
inline constexpr int kTooManyWindows = 1016;  // a 32nd window
inline constexpr int kFileOpen = 1027;        // a data file cannot be opened or created
inline constexpr int kBadInteger = 1101;
inline constexpr int kBadText = 1103;
inline constexpr int kBadName = 1107;
inline constexpr int kNoOpenParen = 1108;
inline constexpr int kNoSeparator = 1109;
inline constexpr int kWriteFailed = 2001;  // a write to a data file failed or was short
inline constexpr int kReadFailed = 2002;   // the device reported an error while reading
inline constexpr int kNoWindow = 5101;     // remove_window with no window open
}  // namespace err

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

// The English message for an error number, or "No error messages" when it has none.
std::string_view error_message(int number);

}  // namespace abit
