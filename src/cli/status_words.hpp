#pragma once
// What a data-file status says to whoever runs a command-line tool, or reads what the program
// left on standard error at its end: UTF-8, English in the source and the user's language
// through the message catalogue. The operator's windows word a status in files/status_words.

#include <string>

#include "base/data_files.hpp"

namespace applicants::cli {

// The reason a command-line tool gives, UTF-8: "expected X at column C", "a line longer than
// N bytes", what the name was instead of a regular file ("a socket, not a regular file"),
// the system's reason, or the error number's message.
std::string command_line_reason(const FileStatus& status);

// The reason a command-line tool gives for a file whose first line is a record of neither
// kind, which it read as both (the status is then the applicant load's).
std::string command_line_reason_neither_kind();

// The system's reason for an errno value, UTF-8 in the user's language: the one place the
// command line and the web server's error stream turn an errno into words.
std::string os_reason(int os_error);

}  // namespace applicants::cli
