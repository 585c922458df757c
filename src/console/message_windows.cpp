/*
 * Builds each standard message from a window preset and its lines, waits for a key and removes the
 * window again. The lines are written first, then comes the tone if there is one, then the wait,
 * so the whole text is on the screen while the tone sounds. Only ask_yes_no keeps its window open
 * over several keys, until one of them is an answer.
 */
#include "console/message_windows.hpp"

#include "console/notice.hpp"
#include "text/cp866.hpp"

namespace applicants {
using namespace literals;
namespace {

constexpr WindowSpec kQuestionWindow{10, colours::kQuestion, "Вопрос"_cp866, kMessageRect};
constexpr WindowSpec kWarningWindow{17, colours::kError, "Предупреждение"_cp866, kMessageRect};
constexpr WindowSpec kDoneWindow{17, colours::kDone, "ОК"_cp866, kMessageRect};

constexpr NoticeLine kAnswers{4, 0, "             [Д]а/[Н]ет"_cp866};
constexpr NoticeLine kQuestion[] = {
    {2, 0, "  Продолжить процесс ввода данных? "_cp866},
    kAnswers,
};
constexpr NoticeLine kWarning[] = {
    {1, 0, "        Не забудьте сохранить "_cp866},
    {2, 0, "        вновь введеные данные!"_cp866},
    {4, 0, "       Нажмите на любую клавишу"_cp866},
};

}  // namespace

ContinueAnswer ask_continue(Console& console) {
  const std::uint8_t key = Notice(console, kQuestionWindow).lines(kQuestion).close_on_key();
  // The question window is already gone here, so this blanks the caller's window beneath it.
  console.clear_window();
  // Small н (0xAD) and Esc continue here, though ask_yes_no takes both as a no.
  return key == 0x8D ? ContinueAnswer::kStop : ContinueAnswer::kContinue;  // capital Cyrillic Н
}

bool ask_yes_no(Console& console, std::span<const NoticeLine> question) {
  Notice notice(console, kQuestionWindow);
  notice.lines(question).line(kAnswers);
  for (;;) {
    const std::uint8_t key = console.read_char();
    if (key == 0) {
      // Left in the queue, a scan code equal to 0x84 would be read on the next pass as Д.
      console.read_char();  // an extended key's scan code is no answer either
      continue;
    }
    const bool yes = key == 0x84 || key == 0xA4;                         // Д д
    const bool no = key == 0x8D || key == 0xAD || key == keycode::kEsc;  // Н н Esc
    if (yes || no) {
      // A Notice does not remove its window when it goes out of scope, so the way out of the loop
      // has to do it.
      notice.close();
      return yes;
    }
  }
}

void warn_unsaved(Console& console) {
  Notice(console, kWarningWindow).lines(kWarning).close_on_key();
}

void report_error(Console& console, std::string_view detail) {
  // An empty detail writes nothing on row 0, so the same chain serves callers with and without
  // one.
  Notice(console, error_window(15))
      .line({0, NoticeLine::kCentred, detail})
      .line({2, 16, "ОШИБКА"_cp866})
      .press_any_key(4)
      .error_tone()
      .close_on_key();
}

void report_file_missing(Console& console) {
  Notice(console, error_window(16))
      .line({2, 7, "Данного файла нет на диске"_cp866})
      .press_any_key(4)
      .error_tone()
      .close_on_key();
}

void report_done(Console& console) {
  Notice(console, kDoneWindow)
      .line({2, 7, "   ОПЕРАЦИЯ ВЫПОЛНЕНА"_cp866})
      .press_any_key(4)
      .close_on_key();
}

}  // namespace applicants
