#include "console/store_windows.hpp"

#include "console/message_windows.hpp"
#include "console/notice.hpp"
#include "text/cp866.hpp"

namespace applicants {
using namespace literals;

void report_conflict(Console& console) {
  Notice(console, error_window(18))
      .line({1, NoticeLine::kCentred, "Запись изменена или удалена"_cp866})
      .line({2, NoticeLine::kCentred, "другим оператором"_cp866})
      .press_any_key(4)
      .error_tone()
      .close_on_key();
}

void report_no_link(Console& console, std::string_view reason, bool kept) {
  Notice notice(console, error_window(19));
  notice.line({0, NoticeLine::kCentred, "Нет связи с общей базой"_cp866})
      .line({1, NoticeLine::kCentred, reason});
  if (kept) {
    notice.line({2, NoticeLine::kCentred, "Запись будет внесена,"_cp866})
        .line({3, NoticeLine::kCentred, "когда связь восстановится"_cp866});
  }
  notice.press_any_key(4).error_tone().close_on_key();
}

void report_no_right(Console& console) {
  Notice(console, error_window(20))
      .line({1, NoticeLine::kCentred, "Нет права на изменение"_cp866})
      .line({2, NoticeLine::kCentred, "общей базы"_cp866})
      .press_any_key(4)
      .error_tone()
      .close_on_key();
}

bool ask_replace_shared(Console& console) {
  const NoticeLine question[] = {
      {1, NoticeLine::kCentred, "Заменить общую базу"_cp866},
      {2, NoticeLine::kCentred, "записями файла?"_cp866},
  };
  return ask_yes_no(console, question);
}

}  // namespace applicants
