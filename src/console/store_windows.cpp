/*
 * Tells the operator why a change to the shared store did not go through, and asks before the
 * shared list is replaced. The three reports write centred lines and the key prompt on row 4,
 * sound the error tone and wait for one key. The question hands its lines to ask_yes_no, which
 * adds the answers and returns the choice.
 */
#include "console/store_windows.hpp"

#include "console/message_windows.hpp"
#include "console/notice.hpp"
#include "text/cp866.hpp"

namespace applicants {
using namespace literals;
namespace {

std::string_view words_of(store::Cause cause) {
  switch (cause) {
    case store::Cause::kLocked: return "База занята другой программой"_cp866;
    case store::Cause::kDiskFull: return "Диск переполнен"_cp866;
    case store::Cause::kNoLink: return "Сервер недоступен"_cp866;
    case store::Cause::kReplaced: return "Файл базы заменён или удалён"_cp866;
    case store::Cause::kDamaged: return "Файл базы повреждён"_cp866;
    // Both of these leave the switch for the general words below, as would a value outside the
    // enumeration.
    case store::Cause::kNoList:  // only at an open, before there is a list
    case store::Cause::kOther: break;
  }
  return "Сбой общей базы"_cp866;
}

}  // namespace

void report_conflict(Console& console) {
  Notice(console, error_window(18))
      .line({1, NoticeLine::kCentred, "Запись изменена или удалена"_cp866})
      .line({2, NoticeLine::kCentred, "другим оператором"_cp866})
      .press_any_key(4)
      .error_tone()
      .close_on_key();
}

void report_no_link(Console& console, store::Cause cause, bool kept) {
  // The notice has a name because rows 2 and 3 depend on kept; each call returns this same notice,
  // so the chain can stop and go on.
  Notice notice(console, error_window(19));
  notice.line({0, NoticeLine::kCentred, "Нет связи с общей базой"_cp866})
      .line({1, NoticeLine::kCentred, words_of(cause)});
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
  // ask_yes_no gets a view of this array, which lives until the call returns. Rows 1 and 2 stay
  // clear of row 4, where the answers go.
  const NoticeLine question[] = {
      {1, NoticeLine::kCentred, "Заменить общую базу"_cp866},
      {2, NoticeLine::kCentred, "записями файла?"_cp866},
  };
  return ask_yes_no(console, question);
}

}  // namespace applicants
