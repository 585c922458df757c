#pragma once
// The system's error numbers, with the place each comes from and its English reason. Shared
// by the bases (file operations report them) and the console (the fatal report shows them);
// it depends on nothing.

#include <string_view>

namespace applicants {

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

struct ErrorEntry {
  int number;
  int position;  // the place in the program, shown as "Pos:" in the fatal report
  std::string_view message;
};

// Positions are fixed per error so that a report can be traced to its source module.
inline constexpr ErrorEntry kErrorCatalogue[] = {
    {err::kWindowGeometry, 210, "Window does not fit on the screen"},
    {err::kCursorOutside, 220, "Cursor position outside the window"},
    {err::kOutOfMemory, 110, "Not enough memory for the record"},
    {err::kLineTooLong, 120, "Data file line too long"},
    {err::kWindowNumber, 230, "Window number out of range 1..127"},
    {err::kTooManyWindows, 240, "Too many windows open"},
    {err::kFileOpen, 310, "Cannot open or create the file"},
    {err::kBadInteger, 130, "Integer expected"},
    {err::kBadText, 140, "Quoted text expected"},
    {err::kBadName, 150, "Unexpected record or compound name"},
    {err::kNoOpenParen, 160, "'(' expected after the name"},
    {err::kNoSeparator, 170, "',' or ')' expected after the field"},
    {err::kWriteFailed, 320, "Write to the file failed (disk full?)"},
    {err::kReadFailed, 330, "Read from the file failed"},
    {err::kNoWindow, 250, "No window to remove"},
};

// The catalogue entry of `number`, or nullptr when it has none.
constexpr const ErrorEntry* find_error(int number) {
  for (const auto& e : kErrorCatalogue) {
    if (e.number == number) return &e;
  }
  return nullptr;
}

// The English message for an error number, or "No error messages" when it has none.
constexpr std::string_view error_message(int number) {
  const ErrorEntry* e = find_error(number);
  return e ? e->message : "No error messages";
}

}  // namespace applicants
