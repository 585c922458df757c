#pragma once
// The standard message windows, in the 40x8 message window's place (kMessageRect). Each
// waits for one key and removes itself, leaving the screen as it was.

#include <span>
#include <string_view>

#include "console/console.hpp"
#include "console/notice.hpp"
#include "console/window_style.hpp"
#include "text/cp866.hpp"

namespace applicants {

// The error window: "ОШИБКА" in the message window's place, light green on red in a white
// frame; `number` tells the errors apart (15 report_error, 16 report_file_missing, 2 the
// start-up load's).
constexpr WindowSpec error_window(int number) {
  using namespace literals;
  return {number, colours::kError, "ОШИБКА"_cp866, kMessageRect};
}

// The answer to "Продолжить процесс ввода данных?".
enum class ContinueAnswer { kContinue, kStop };

// "Продолжить процесс ввода данных?" kStop only for the capital Cyrillic Н (0x8D); any
// other key continues. Afterwards the caller's window is cleared, whatever the answer.
ContinueAnswer ask_continue(Console& console);

// A yes-or-no question in ask_continue's window: `question`'s lines, then "[Д]а/[Н]ет" on
// interior row 4. Waits for an answer and ignores every other key: true for Д or д, false
// for Н, н or Esc. Leaves the screen as it was.
bool ask_yes_no(Console& console, std::span<const NoticeLine> question);

// Reminder to save newly entered data.
void warn_unsaved(Console& console);

// "ОШИБКА" with the error tone. `detail`, when given, is one more line on interior row 0
// (centred, cut to the interior's width), e.g. the error number of a failed save.
void report_error(Console& console, std::string_view detail = {});

// "Данного файла нет на диске" with the error tone.
void report_file_missing(Console& console);

// "ОПЕРАЦИЯ ВЫПОЛНЕНА", no tone.
void report_done(Console& console);

}  // namespace applicants
