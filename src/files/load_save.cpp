#include "files/load_save.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/data_files.hpp"
#include "base/line_reader.hpp"
#include "console/message_windows.hpp"
#include "console/notice.hpp"
#include "console/store_windows.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
using namespace literals;
namespace {

constexpr std::string_view kLoadItems[] = {
    "  1 - Загрузить основную базу из выбранного файла"_cp866,
    "  2 - Загрузить основную базу из файла bit.dat"_cp866,
    "  3 - Загрузить базу BSTUD из выбранного файла"_cp866,
    "  4 - Загрузить базу BSTUD из файла bstud.dat"_cp866,
    "  5 - Выход в основное меню"_cp866,
};

constexpr std::string_view kSaveItems[] = {
    "  1 - Сохранить основную базу в указанном файле"_cp866,
    "  2 - Сохранить основную базу в файле bit.dat"_cp866,
    "  3 - Сохранить базу BSTUD в указанном файле"_cp866,
    "  4 - Сохранить базу BSTUD в файле bstud.dat"_cp866,
    "  5 - Выход в основное меню"_cp866,
};

constexpr int kExitChoice = 5;

constexpr WindowSpec kLoadWindow{7, colours::kDialog, "Загрузка"_cp866, kDialogRect};
constexpr WindowSpec kSaveWindow{8, colours::kDialog, "Сохранение"_cp866, kDialogRect};

// Written from the cursor, so that a menu rejected as "abc" is drawn again below it.
void draw_menu(Console& console, const std::string_view (&items)[5]) {
  console.new_line();
  console.new_line();
  for (const auto item : items) {
    console.write_text(item);
    console.new_line();
  }
  console.write_text("  =>"_cp866);
}

// Reads menu answers until one in 1..5: a rejected line leaves the menu and the answer on
// the screen and draws the menu below them; a number out of range clears the window first.
int read_menu_choice(Console& console, const std::string_view (&items)[5]) {
  for (;;) {
    draw_menu(console, items);
    const auto answer = console.read_int();
    if (!answer) continue;
    console.clear_window();
    if (*answer >= 1 && *answer <= kExitChoice) return *answer;
  }
}

// A typed name is CP866 like every text; the file system wants UTF-8.
std::string os_path(std::string_view name) { return cp866::text_to_utf8(name); }

std::string reason_text(int os_error) { return cp866::from_utf8(std::strerror(os_error)); }

std::string_view expected_for_operator(Expected e) {
  switch (e) {
    case Expected::kApplicantName: return "имя абитурьент"_cp866;
    case Expected::kStudentName: return "имя студент"_cp866;
    case Expected::kFullNameName: return "имя фио"_cp866;
    case Expected::kMarksName: return "имя оцен"_cp866;
    case Expected::kOpenParen: return "\"(\" после имени"_cp866;
    case Expected::kComma: return "\",\" после поля"_cp866;
    case Expected::kCloseParen: return "\")\" после поля"_cp866;
    case Expected::kInteger: return "целое число"_cp866;
    case Expected::kText: return "текст в кавычках"_cp866;
    case Expected::kClosingQuote: return "закрывающая кавычка"_cp866;
  }
  return {};
}

// What went wrong, for the fatal report of the start-up load: file, line, and what the
// reader expected there (or the system's reason).
std::string report_detail(const FileStatus& status, std::string_view name) {
  std::string d = "file " + std::string(name);
  if (status.line > 0) d += ", line " + std::to_string(status.line);
  if (status.format) {
    d += ", column " + std::to_string(status.format->offset + 1) + ": expected " +
         expected_in_english(status.format->expected);
  } else if (status.error == err::kLineTooLong) {
    d += ": longer than " + std::to_string(LineReader::kMaxLine) + " bytes";
  } else if (status.not_regular) {
    d += ": not a regular file";
  } else if (status.os_error != 0) {
    d += ": " + reason_text(status.os_error);
  }
  return d;
}

// The load error window: the error number and line, the file, and what was expected, each
// centred on its row.
void show_load_error(Console& console, const FileStatus& status, std::string_view name) {
  std::string head = std::string("Ошибка "_cp866) + std::to_string(status.error);
  if (status.line > 0) head += std::string(" в строке "_cp866) + std::to_string(status.line);
  const std::string file = std::string("Файл: "_cp866) + std::string(name);
  std::string why;
  if (status.format) {
    why = std::string("Ожидалось: "_cp866) +
          std::string(expected_for_operator(status.format->expected));
  } else if (status.error == err::kLineTooLong) {
    why = std::string("Строка длиннее "_cp866) + std::to_string(LineReader::kMaxLine) +
          std::string(" байт"_cp866);
  } else if (status.not_regular) {
    why = "Не является обычным файлом"_cp866;
  } else if (status.os_error != 0) {
    why = reason_text(status.os_error);
  }
  Notice(console, error_window(15))
      .line({0, NoticeLine::kCentred, head})
      .line({1, NoticeLine::kCentred, file})
      .line({2, NoticeLine::kCentred, why})
      .press_any_key(4)
      .error_tone()
      .close_on_key();
}

// Loads `base` from the file the operator calls `name`; the base was cleared before.
template <class Record>
void load_from(Console& console, Base<Record>& base, std::string_view name, FileLayer& layer,
               FileLedger& ledger) {
  const FileStatus status = base_load(base, os_path(name), layer);
  if (status.missing()) {
    report_file_missing(console);
    return;
  }
  if (!status.ok()) {
    // A base is never left holding part of a file.
    base_clear(base);
    show_load_error(console, status, name);
    return;
  }
  ledger.in_step(base, status, layer);
  report_done(console);
}

// Asks for a file name two lines below the menu; nullopt on Esc.
std::optional<std::string> ask_file_name(Console& console, std::string_view prompt) {
  console.new_line();
  console.new_line();
  console.write_text(prompt);
  return console.read_text();
}

// Load choices 1 and 2 with a store: the file into a base of its own, then, after the
// question, into the shared list as a whole.
void load_shared(Console& console, ApplicantList& shared, std::optional<std::string_view> file,
                 FileLayer& layer) {
  std::string name;
  if (file) {
    name = *file;
  } else {
    const auto typed = ask_file_name(console, "  Введите имя файла :"_cp866);
    if (!typed) {
      report_file_missing(console);
      return;
    }
    name = *typed;
  }
  ApplicantBase records;
  const FileStatus status = base_load(records, os_path(name), layer);
  if (status.missing()) {
    report_file_missing(console);
    return;
  }
  if (!status.ok()) {
    show_load_error(console, status, name);
    return;
  }
  if (!ask_replace_shared(console)) return;
  switch (shared.replace_all(records)) {
    case ApplicantList::Outcome::kDone: report_done(console); break;
    case ApplicantList::Outcome::kConflict: break;  // a replacement never conflicts
    case ApplicantList::Outcome::kKept: report_no_link(console, shared.reason()); break;
    case ApplicantList::Outcome::kNoRight: report_no_right(console); break;
  }
}

template <class Record>
void load_named(Console& console, Base<Record>& base, FileLayer& layer, FileLedger& ledger) {
  base_clear(base);
  // The typed name follows the colon directly.
  const auto name = ask_file_name(console, "  Введите имя файла :"_cp866);
  if (!name) {
    report_file_missing(console);
    return;
  }
  load_from(console, base, *name, layer, ledger);
}

template <class Record>
void load_default(Console& console, Base<Record>& base, std::string_view name, FileLayer& layer,
                  FileLedger& ledger) {
  base_clear(base);
  load_from(console, base, name, layer, ledger);
}

void report_save(Console& console, const FileStatus& status) {
  if (status.ok()) {
    report_done(console);
    return;
  }
  std::string detail = std::string("Ошибка "_cp866) + std::to_string(status.error);
  if (status.os_error != 0) detail += ": " + reason_text(status.os_error);
  report_error(console, detail);
}

// Asks whether to replace the file the operator calls `name`, which another program wrote
// after this run last loaded or saved it.
bool confirm_replace(Console& console, std::string_view name) {
  const std::string file = std::string("Файл "_cp866) + std::string(name);
  const NoticeLine question[] = {
      {0, NoticeLine::kCentred, file},
      {1, NoticeLine::kCentred, "изменен другой программой."_cp866},
      {2, NoticeLine::kCentred, "Записать базу поверх него?"_cp866},
  };
  return ask_yes_no(console, question);
}

// Saves `base` as the file the operator calls `name`; nullopt when the file was written by
// another program since and the operator chose to keep it.
template <class Record>
std::optional<FileStatus> save_to(Console& console, const Base<Record>& base, std::string_view name,
                                  FileLayer& layer, FileLedger& ledger) {
  const std::string path = os_path(name);
  if (ledger.changed_on_disk(path, layer) && !confirm_replace(console, name)) return std::nullopt;
  FileStatus status = base_save(base, path, layer, cp866::append_glyphs);
  if (status.ok()) ledger.in_step(base, status, layer);
  return status;
}

template <class Record>
void save_named(Console& console, const Base<Record>& base, FileLayer& layer, FileLedger& ledger) {
  const auto name = ask_file_name(console, "  Введите имя файла : "_cp866);
  if (!name) {
    report_error(console);
    return;
  }
  const auto status = save_to(console, base, *name, layer, ledger);
  if (!status) return;
  console.new_line();
  report_save(console, *status);
}

template <class Record>
void save_default(Console& console, const Base<Record>& base, std::string_view name,
                  FileLayer& layer, FileLedger& ledger) {
  const auto status = save_to(console, base, name, layer, ledger);
  if (status) report_save(console, *status);
}

// Hands `act` the base a load or save choice is about and, for choices 2 and 4, its default
// file; choices 1 and 3 ask for a name (nullopt). Choice 5 is about nothing.
template <class Act>
void with_chosen_base(Bases& bases, int choice, Act act) {
  switch (choice) {
    case 1: act(bases.applicants, std::nullopt); break;
    case 2: act(bases.applicants, kApplicantFile); break;
    case 3: act(bases.students, std::nullopt); break;
    case 4: act(bases.students, kStudentFile); break;
    default: break;
  }
}

}  // namespace

void startup_load(Console& console, ApplicantBase& applicants, FileLedger& ledger,
                  FileLayer& layer) {
  base_clear(applicants);
  const FileStatus status = base_load(applicants, os_path(kApplicantFile), layer);
  if (status.missing()) {
    ledger.in_step(applicants);  // empty, as the disk has it
    // No key is awaited: the window is there for the length of the tone.
    Notice(console, error_window(2)).line({2, 10, "Нет базы на диске"_cp866}).error_tone().close();
    return;
  }
  // Nothing has been typed yet, and going on would invite a save over the file not read.
  if (!status.ok()) console.fatal_error(status.error, report_detail(status, kApplicantFile));
  ledger.in_step(applicants, status, layer);
  console.set_cursor(21, 30);
  console.write_text("*База загружена*"_cp866);
}

void startup_load(Console& console, ApplicantList& shared) {
  shared.load();
  console.set_cursor(21, 30);
  console.write_text("*База загружена*"_cp866);
}

void perform_load(Console& console, Bases& bases, FileLedger& ledger, int choice,
                  FileLayer& layer) {
  perform_load(console, bases, ledger, nullptr, choice, layer);
}

void perform_load(Console& console, Bases& bases, FileLedger& ledger, ApplicantList* shared,
                  int choice, FileLayer& layer) {
  if (shared && shared->has_store() && (choice == 1 || choice == 2)) {
    load_shared(console, *shared, choice == 2 ? std::optional(kApplicantFile) : std::nullopt,
                layer);
    return;
  }
  with_chosen_base(bases, choice, [&](auto& base, std::optional<std::string_view> file) {
    if (file) {
      load_default(console, base, *file, layer, ledger);
    } else {
      load_named(console, base, layer, ledger);
    }
  });
}

void perform_save(Console& console, Bases& bases, FileLedger& ledger, int choice,
                  FileLayer& layer) {
  with_chosen_base(bases, choice, [&](const auto& base, std::optional<std::string_view> file) {
    if (file) {
      save_default(console, base, *file, layer, ledger);
    } else {
      save_named(console, base, layer, ledger);
    }
  });
}

void load_menu(Console& console, Bases& bases, FileLedger& ledger, FileLayer& layer) {
  ApplicantList alone(bases.applicants);
  load_menu(console, bases, ledger, alone, layer);
}

void load_menu(Console& console, Bases& bases, FileLedger& ledger, ApplicantList& shared,
               FileLayer& layer) {
  console.open_window(kLoadWindow);
  console.menu_tone();
  for (;;) {
    const int choice = read_menu_choice(console, kLoadItems);
    perform_load(console, bases, ledger, &shared, choice, layer);
    console.clear_window();
    if (choice == kExitChoice) break;
  }
  console.remove_window();
}

void save_menu(Console& console, Bases& bases, FileLedger& ledger, FileLayer& layer) {
  console.open_window(kSaveWindow);
  console.menu_tone();
  // One choice only: the window closes after it, whatever it was.
  perform_save(console, bases, ledger, read_menu_choice(console, kSaveItems), layer);
  console.clear_window();
  console.remove_window();
}

}  // namespace applicants
