#include "console/message_windows.hpp"

#include "terminal/cp866.hpp"

namespace abit {
using namespace literals;
namespace {

constexpr int kRow = 6, kCol = 18, kHeight = 8, kWidth = 40;
constexpr std::size_t kInteriorWidth = kWidth - 2;
constexpr auto kPressAnyKey = "        Нажмите на любую клавишу"_cp866;

}  // namespace

bool ask_continue(Console& console) {
  console.open_window(10, 0x2B, 0x78, "Вопрос"_cp866, kRow, kCol, kHeight, kWidth);
  console.new_line();
  console.new_line();
  console.write_text("  Продолжить процесс ввода данных? "_cp866);
  console.new_line();
  console.new_line();
  console.write_text("             [Д]а/[Н]ет"_cp866);
  const std::uint8_t key = console.read_char();
  console.remove_window();
  console.clear_window();
  return key == 0x8D;  // capital Cyrillic Н
}

void warn_unsaved(Console& console) {
  console.open_window(17, 0x4A, 0x4F, "Предупреждение"_cp866, kRow, kCol, kHeight, kWidth);
  console.new_line();
  console.write_text("        Не забудьте сохранить "_cp866);
  console.new_line();
  console.write_text("        вновь введеные данные!"_cp866);
  console.new_line();
  console.new_line();
  console.write_text("       Нажмите на любую клавишу"_cp866);
  console.read_char();
  console.remove_window();
}

namespace {

// The shape shared by the error and completion windows: one line on interior row 2, the
// prompt on row 4, a tone once the text is on the screen (or none), any key.
void notice(Console& console, int number, std::uint8_t screen_attr, std::uint8_t frame_attr,
            std::string_view title, int col, std::string_view text, bool error_tone,
            std::string_view detail = {}) {
  console.open_window(number, screen_attr, frame_attr, title, kRow, kCol, kHeight, kWidth);
  if (!detail.empty()) {
    // Written cell by cell so that no byte of it (a file name) acts as a line break or tab.
    const std::string_view cut = detail.substr(0, kInteriorWidth);
    console.set_cursor(0, static_cast<int>((kInteriorWidth - cut.size()) / 2));
    for (const char c : cut) {
      const auto b = static_cast<unsigned char>(c);
      console.write_text(b == '\n' || b == '\r' || b == '\t' ? std::string_view(" ")
                                                             : std::string_view(&c, 1));
    }
  }
  console.set_cursor(2, col);
  console.write_text(text);
  console.new_line();
  console.new_line();
  console.write_text(kPressAnyKey);
  if (error_tone) console.error_tone();
  console.read_char();
  console.remove_window();
}

}  // namespace

void report_error(Console& console, std::string_view detail) {
  notice(console, 15, 0x4A, 0x4F, "ОШИБКА"_cp866, 16, "ОШИБКА"_cp866, true, detail);
}

void report_file_missing(Console& console) {
  notice(console, 16, 0x4A, 0x4F, "ОШИБКА"_cp866, 7, "Данного файла нет на диске"_cp866, true);
}

void report_done(Console& console) {
  notice(console, 17, 0x1B, 0x5A, "ОК"_cp866, 7, "   ОПЕРАЦИЯ ВЫПОЛНЕНА"_cp866, false);
}

}  // namespace abit
