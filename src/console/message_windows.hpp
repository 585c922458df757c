#pragma once
// The standard message windows: 40x8 at screen row 6, column 18. Each waits for one key and
// removes itself, leaving the screen as it was.

#include <string_view>

#include "console/console.hpp"

namespace abit {

// "Продолжить процесс ввода данных?" True only for the capital Cyrillic Н (0x8D): stop.
// Afterwards the caller's window is cleared, whatever the answer.
bool ask_continue(Console& console);

// Reminder to save newly entered data.
void warn_unsaved(Console& console);

// "ОШИБКА" with the error tone. `detail`, when given, is one more line on interior row 0
// (centred, cut to the interior's width), e.g. the error number of a failed save.
void report_error(Console& console, std::string_view detail = {});

// "Данного файла нет на диске" with the error tone.
void report_file_missing(Console& console);

// "ОПЕРАЦИЯ ВЫПОЛНЕНА", no tone.
void report_done(Console& console);

}  // namespace abit
