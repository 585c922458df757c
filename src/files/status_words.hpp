#pragma once
// What a data-file status says to the operator: in the windows (Russian, CP866) and in the
// fatal report of the start-up load (English). The command line words a status in
// cli/status_words.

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

}  // namespace applicants
