#include "console/fatal_error.hpp"

namespace abit {
namespace {

struct Entry {
  int number;
  int position;
  std::string_view message;
};

// Positions are fixed per error so that a report can be traced to its source module.
constexpr Entry kCatalogue[] = {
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

const Entry* find(int number) {
  for (const auto& e : kCatalogue) {
    if (e.number == number) return &e;
  }
  return nullptr;
}

}  // namespace

FatalError::FatalError(int number, std::string detail)
    : std::runtime_error("fatal error " + std::to_string(number)),
      number_(number),
      detail_(std::move(detail)) {}

int FatalError::position() const {
  const Entry* e = find(number_);
  return e ? e->position : 0;
}

std::string_view error_message(int number) {
  const Entry* e = find(number);
  return e ? e->message : "No error messages";
}

}  // namespace abit
