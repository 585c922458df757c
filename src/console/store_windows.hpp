#pragma once
// The message windows of a shared store, in the ОШИБКА style of the others and in the
// message window's place: a change another operator overtook, a change kept while the store
// cannot be reached, a change this login has no right to make; and the question before the
// shared list is replaced by a file's records.

#include <string_view>

#include "console/console.hpp"
#include "store/store.hpp"

namespace applicants {

// "Запись изменена или удалена" / "другим оператором", with the error tone; any key.
void report_conflict(Console& console);

// "Нет связи с общей базой", why in the operator's words (`cause`: "База занята другой
// программой", "Диск переполнен", "Сервер недоступен", "Файл базы заменён или удалён", "Файл
// базы повреждён", else "Сбой общей базы"; centred), and that the change will be made when the
// link is back; with the error tone; any key. Without `kept`, only the first two lines: nothing
// of the operator's waits.
void report_no_link(Console& console, store::Cause cause, bool kept = true);

// "Нет права на изменение" / "общей базы", with the error tone; any key.
void report_no_right(Console& console);

// "Заменить общую базу" / "записями файла?" with [Д]а/[Н]ет: true for Д, false for Н or Esc.
bool ask_replace_shared(Console& console);

}  // namespace applicants
