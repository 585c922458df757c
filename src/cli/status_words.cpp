/*
 * Turns a file status into one phrase without the file's name or the error number, which the
 * caller puts around it. The status may carry several details, and the first one set, in a fixed
 * order, decides the wording. Format faults and file kinds have their own word tables, and record
 * names are converted from CP866 on the way.
 */
#include "cli/status_words.hpp"

#include <cstring>

#include "base/error_numbers.hpp"
#include "base/messages.hpp"
#include "base/record_format.hpp"
#include "text/cp866.hpp"

namespace applicants::cli {
namespace {

// What the reader expected, in the user's language: UTF-8, the record names as the files
// hold them.
std::string expected_for_command_line(Expected e) {
  const auto name = [](std::string_view cp866_name) {
    return worded(_("the name {0}"), {cp866::text_to_utf8(cp866_name)});
  };
  switch (e) {
    case Expected::kApplicantName: return name(record_names::kApplicant);
    case Expected::kStudentName: return name(record_names::kStudent);
    case Expected::kFullNameName: return name(record_names::kFullName);
    case Expected::kMarksName: return name(record_names::kMarks);
    case Expected::kOpenParen: return _("\"(\" after the name");
    case Expected::kComma: return _("\",\" after the field");
    case Expected::kCloseParen: return _("\")\" after the last field");
    case Expected::kInteger: return _("an integer in -32768..32767");
    case Expected::kText: return _("a text in double quotes");
    case Expected::kClosingQuote: return _("the closing double quote");
  }
  // Reached only by a value outside the listed ones, which gives an empty phrase.
  return {};
}

std::string kind_in_words(FileKind kind) {
  switch (kind) {
    case FileKind::kDirectory: return _("a directory, not a regular file");
    case FileKind::kPipe: return _("a named pipe (FIFO), not a regular file");
    case FileKind::kDevice: return _("a device, not a regular file");
    case FileKind::kSocket: return _("a socket, not a regular file");
    case FileKind::kRegular:
    case FileKind::kLink:
    case FileKind::kOther: break;
  }
  // The three kinds that leave the switch by break share this general wording.
  return _("not a regular file");
}

}  // namespace

// The order of the tests is the rule: the error number's general message is given only when no
// finer detail is set.
std::string command_line_reason(const FileStatus& status) {
  if (status.format) {
    // The offset counts from 0 and the column from 1, so a fault at offset 0 reads "at column 1".
    return worded(_("expected {0} at column {1}"),
                  {expected_for_command_line(status.format->expected),
                   std::to_string(status.format->offset + 1)});
  }
  if (status.error == err::kLineTooLong) {
    return worded(_("a line longer than {0} bytes"), {std::to_string(kMaxFileLine)});
  }
  if (status.not_regular) return kind_in_words(*status.not_regular);
  if (status.os_error != 0) return os_reason(status.os_error);
  return std::string(error_message(status.error));
}

std::string command_line_reason_neither_kind() {
  return worded(_("expected {0} or {1} at column 1"),
                {expected_for_command_line(Expected::kApplicantName),
                 cp866::text_to_utf8(record_names::kStudent)});
}

// The result is copied into a string at once, since a later strerror call may overwrite its
// buffer.
std::string os_reason(int os_error) { return std::strerror(os_error); }

}  // namespace applicants::cli
