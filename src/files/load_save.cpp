#include "files/load_save.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/data_files.hpp"
#include "base/terminal_glyphs.hpp"
#include "console/menu.hpp"
#include "console/message_windows.hpp"
#include "console/notice.hpp"
#include "console/store_windows.hpp"
#include "files/recovery.hpp"
#include "files/status_words.hpp"
#include "text/cp866.hpp"

namespace applicants {
using namespace literals;
namespace {

constexpr WindowSpec kLoadWindow{7, colours::kDialog, "Загрузка"_cp866, kDialogRect};
constexpr WindowSpec kSaveWindow{8, colours::kDialog, "Сохранение"_cp866, kDialogRect};

// Written from the cursor, so that a menu rejected as "abc" is drawn again below it; a number
// out of range clears the window first.
constexpr MenuLayout kFileMenuLayout{
    .indent = 2, .first_number = 1, .blank_lines = 2, .row = MenuLayout::kFromCursor};
constexpr std::string_view kFileMenuExit = "Выход в основное меню"_cp866;

// A typed name is CP866 like every text; the file system wants UTF-8.
std::string os_path(std::string_view name) { return cp866::text_to_utf8(name); }

// The load error window: the error number and line, the file, and what was expected, each
// centred on its row.
void show_load_error(Console& console, const FileStatus& status, std::string_view name) {
  const std::string head = screen_error_head(status);
  const std::string file = std::string("Файл: "_cp866) + std::string(name);
  const std::string why = screen_reason(status);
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
  const std::string path = os_path(name);
  const FileStatus status = base_load(base, path, layer);
  if (status.missing()) {
    ledger.mark_missing(path);
    report_file_missing(console);
    return;
  }
  if (!status.ok()) {
    // A base is never left holding part of a file.
    base_clear(base);
    show_load_error(console, status, name);
    return;
  }
  ledger.mark_on_disk(base, status, layer);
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
  if (!shared.may_replace_all()) return report_no_right(console);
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
  keep_before_clearing(base, ledger, layer);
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
  keep_before_clearing(base, ledger, layer);
  base_clear(base);
  load_from(console, base, name, layer, ledger);
}

void report_save(Console& console, const FileStatus& status) {
  if (status.ok()) {
    report_done(console);
    return;
  }
  report_error(console, screen_save_failure(status));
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
  TerminalGlyphLayer shown(layer);
  FileStatus status = base_save(base, path, shown);
  if (status.ok()) ledger.mark_on_disk(base, status, layer);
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

using FileMenu = Menu<Bases&, FileLedger&, ApplicantList&, FileLayer&>;
using FileItem = MenuItem<FileMenu::Action>;

// The four items of one kind of base: loaded from a file the operator names or from its
// own file, saved likewise. The applicants are changed through the list: with a store,
// their loads replace the shared list.
struct BaseItems {
  FileItem load_named, load_own, save_named, save_own;
};

template <auto kBase, const std::string_view& kOwnFile>
constexpr BaseItems base_items(std::string_view load_named_label, std::string_view load_own_label,
                               std::string_view save_named_label, std::string_view save_own_label) {
  constexpr bool kShared =
      std::is_same_v<std::remove_cvref_t<decltype(std::declval<Bases&>().*kBase)>, ApplicantBase>;
  return {
      {load_named_label,
       [](Console& console, Bases& bases, FileLedger& ledger, ApplicantList& list,
          FileLayer& layer) {
         if (kShared && list.has_store()) {
           load_shared(console, list, std::nullopt, layer);
         } else {
           load_named(console, bases.*kBase, layer, ledger);
         }
       }},
      {load_own_label,
       [](Console& console, Bases& bases, FileLedger& ledger, ApplicantList& list,
          FileLayer& layer) {
         if (kShared && list.has_store()) {
           load_shared(console, list, kOwnFile, layer);
         } else {
           load_default(console, bases.*kBase, kOwnFile, layer, ledger);
         }
       }},
      {save_named_label,
       [](Console& console, Bases& bases, FileLedger& ledger, ApplicantList&, FileLayer& layer) {
         save_named(console, bases.*kBase, layer, ledger);
       }},
      {save_own_label,
       [](Console& console, Bases& bases, FileLedger& ledger, ApplicantList&, FileLayer& layer) {
         save_default(console, bases.*kBase, kOwnFile, layer, ledger);
       }},
  };
}

constexpr BaseItems kApplicantItems = base_items<&Bases::applicants, kApplicantFile>(
    "Загрузить основную базу из выбранного файла"_cp866,
    "Загрузить основную базу из файла bit.dat"_cp866,
    "Сохранить основную базу в указанном файле"_cp866,
    "Сохранить основную базу в файле bit.dat"_cp866);
constexpr BaseItems kStudentItems = base_items<&Bases::students, kStudentFile>(
    "Загрузить базу BSTUD из выбранного файла"_cp866,
    "Загрузить базу BSTUD из файла bstud.dat"_cp866, "Сохранить базу BSTUD в указанном файле"_cp866,
    "Сохранить базу BSTUD в файле bstud.dat"_cp866);

constexpr FileItem kLoadItems[] = {kApplicantItems.load_named, kApplicantItems.load_own,
                                   kStudentItems.load_named, kStudentItems.load_own};
constexpr FileItem kSaveItems[] = {kApplicantItems.save_named, kApplicantItems.save_own,
                                   kStudentItems.save_named, kStudentItems.save_own};

// Open until its exit is chosen.
constexpr FileMenu kLoadMenu{.window = kLoadWindow,
                             .layout = kFileMenuLayout,
                             .items = kLoadItems,
                             .exit_label = kFileMenuExit};

// One choice only: the window closes after it, whatever it was.
constexpr FileMenu kSaveMenu{.window = kSaveWindow,
                             .layout = kFileMenuLayout,
                             .items = kSaveItems,
                             .exit_label = kFileMenuExit,
                             .end = MenuEnd::kAfterOneChoice};

// The command of `choice` in `menu`; its exit and a number it has not do nothing.
void perform_choice(const FileMenu& menu, Console& console, Bases& bases, FileLedger& ledger,
                    ApplicantList& list, int choice, FileLayer& layer) {
  const int index = choice - menu.layout.first_number;
  if (index >= 0 && index < static_cast<int>(menu.items.size())) {
    menu.items[static_cast<std::size_t>(index)].action(console, bases, ledger, list, layer);
  }
}

}  // namespace

void startup_load(Console& console, ApplicantBase& applicants, FileLedger& ledger,
                  FileLayer& layer) {
  base_clear(applicants);
  const FileStatus status = base_load(applicants, os_path(kApplicantFile), layer);
  if (status.missing()) {
    ledger.mark_on_disk(applicants);  // empty, as the disk has it
    ledger.mark_missing(os_path(kApplicantFile));
    // No key is awaited: the window is there for the length of the tone.
    Notice(console, error_window(2)).line({2, 10, "Нет базы на диске"_cp866}).error_tone().close();
    return;
  }
  // Nothing has been typed yet, and going on would invite a save over the file not read.
  if (!status.ok()) console.fatal_error(status.error, report_detail(status, kApplicantFile));
  ledger.mark_on_disk(applicants, status, layer);
  console.set_cursor(21, 30);
  console.write_text("*База загружена*"_cp866);
}

void startup_load(Console& console, ApplicantList& shared) {
  shared.load();
  console.set_cursor(21, 30);
  console.write_text("*База загружена*"_cp866);
}

void perform_save(Console& console, Bases& bases, FileLedger& ledger, int choice,
                  FileLayer& layer) {
  ApplicantList alone(bases.applicants);
  perform_choice(kSaveMenu, console, bases, ledger, alone, choice, layer);
}

void load_menu(Console& console, Bases& bases, FileLedger& ledger, FileLayer& layer) {
  ApplicantList alone(bases.applicants);
  load_menu(console, bases, ledger, alone, layer);
}

void load_menu(Console& console, Bases& bases, FileLedger& ledger, ApplicantList& shared,
               FileLayer& layer) {
  run_menu(kLoadMenu, console, bases, ledger, shared, layer);
}

void save_menu(Console& console, Bases& bases, FileLedger& ledger, FileLayer& layer) {
  ApplicantList alone(bases.applicants);
  run_menu(kSaveMenu, console, bases, ledger, alone, layer);
}

}  // namespace applicants
