#pragma once
// What a data-file status says, in the words of each place that shows one: the operator's
// windows (Russian, CP866), the fatal report of the start-up load and the command-line tools
// (English). Every fault of a load or a save is worded here and nowhere else.

#include <string>
#include <string_view>

#include "base/data_files.hpp"

namespace applicants {

// The load error window's first row: "Ошибка N", with " в строке L" for a fault on a line.
std::string screen_error_head(const FileStatus& status);

// The load error window's reason row: what the reader expected ("Ожидалось: целое число"),
// "Строка длиннее N байт", "Не является обычным файлом" or the system's reason; "" when
// there is nothing more to say.
std::string screen_reason(const FileStatus& status);

// The save error window's line: "Ошибка N", with ": " and the system's reason where there
// is one.
std::string screen_save_failure(const FileStatus& status);

// The fatal report's detail for the file the operator knows as `name`: "file NAME", the
// line, and what was expected there ("column C: expected X") or the reason.
std::string report_detail(const FileStatus& status, std::string_view name);

// The reason a command-line tool gives, UTF-8: "expected X at column C", "a line longer than
// N bytes", what the name was instead of a regular file ("a socket, not a regular file"),
// the system's reason, or the error number's message.
std::string command_line_reason(const FileStatus& status);

// The reason a command-line tool gives for a file whose first line is a record of neither
// kind, which it read as both (the status is then the applicant load's).
std::string command_line_reason_neither_kind();

}  // namespace applicants
