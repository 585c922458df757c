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

// Asks for a file name two lines below the menu; nullopt on Esc.
std::optional<std::string> ask_file_name(Console& console, std::string_view prompt) {
  console.new_line();
  console.new_line();
  console.write_text(prompt);
  return console.read_text();
}

// Loads into `base`, which is empty, the file the operator names, or `own_file`; Esc at the
// name counts as a missing file. The status of a load that succeeded; otherwise the fault was
// shown and the base is empty, as it is never left holding part of a file.
template <class Record>
std::optional<FileStatus> read_base(Console& console, Base<Record>& base,
                                    std::optional<std::string_view> own_file, FileLayer& layer,
                                    FileLedger& ledger) {
  std::string name;
  if (own_file) {
    name = *own_file;
  } else {
    // The typed name follows the colon directly.
    const auto typed = ask_file_name(console, "  Введите имя файла :"_cp866);
    if (!typed) {
      report_file_missing(console);
      return std::nullopt;
    }
    name = *typed;
  }
  const std::string path = os_path(name);
  const FileStatus status = base_load(base, path, layer);
  if (status.missing()) {
    ledger.mark_missing(path);
    report_file_missing(console);
    return std::nullopt;
  }
  if (!status.ok()) {
    base_clear(base);
    show_load_error(console, status, name);
    return std::nullopt;
  }
  return status;
}

// Load choices 1 and 2 with a store: the file into a base of its own, then, after the
// question, into the shared list as a whole.
void load_shared(Console& console, ApplicantList& shared, std::optional<std::string_view> file,
                 FileLayer& layer, FileLedger& ledger) {
  if (!shared.may_replace_all()) return report_no_right(console);
  ApplicantBase records;
  if (!read_base(console, records, file, layer, ledger)) return;
  if (!ask_replace_shared(console)) return;
  switch (shared.replace_all(records)) {
    case ApplicantList::Outcome::kDone: report_done(console); break;
    case ApplicantList::Outcome::kConflict: break;  // a replacement never conflicts
    case ApplicantList::Outcome::kKept: report_no_link(console, shared.cause()); break;
    case ApplicantList::Outcome::kNoRight: report_no_right(console); break;
  }
}

void load_students(Console& console, StudentBase& students,
                   std::optional<std::string_view> own_file, FileLayer& layer, FileLedger& ledger) {
  keep_before_clearing(students, ledger, layer);
  base_clear(students);
  if (const auto status = read_base(console, students, own_file, layer, ledger)) {
    ledger.mark_on_disk(students, *status, layer);
    report_done(console);
  }
}

// Without a store: the list is emptied before the name is asked, as the base always was, and
// takes the file's records once they are read whole.
void load_applicants(Console& console, ApplicantList& list,
                     std::optional<std::string_view> own_file, FileLayer& layer,
                     FileLedger& ledger) {
  keep_before_clearing(list.base(), ledger, layer);
  ApplicantBase records;
  list.replace_all(records);
  if (const auto status = read_base(console, records, own_file, layer, ledger)) {
    list.replace_all(records);
    ledger.mark_on_disk(list.base(), *status, layer);
    report_done(console);
  }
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

using FileMenu = Menu<StudentBase&, FileLedger&, ApplicantList&, FileLayer&>;
using FileItem = MenuItem<FileMenu::Action>;

// The four items of one kind of base: loaded from a file the operator names or from its
// own file, saved likewise. The applicants are changed through the list: with a store,
// their loads replace the shared list.
struct BaseItems {
  FileItem load_named, load_own, save_named, save_own;
};

template <class Record>
constexpr bool kApplicants = std::is_same_v<Record, ApplicantRecord>;

template <class Record>
void load_kind(Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list,
               std::optional<std::string_view> own_file, FileLayer& layer) {
  if constexpr (kApplicants<Record>) {
    if (list.has_store()) {
      load_shared(console, list, own_file, layer, ledger);
    } else {
      load_applicants(console, list, own_file, layer, ledger);
    }
  } else {
    load_students(console, students, own_file, layer, ledger);
  }
}

template <class Record>
const Base<Record>& base_of(const StudentBase& students, const ApplicantList& list) {
  if constexpr (kApplicants<Record>) {
    return list.base();
  } else {
    return students;
  }
}

template <class Record, const std::string_view& kOwnFile>
constexpr BaseItems base_items(std::string_view load_named_label, std::string_view load_own_label,
                               std::string_view save_named_label, std::string_view save_own_label) {
  return {
      {load_named_label,
       [](Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list,
          FileLayer& layer) {
         load_kind<Record>(console, students, ledger, list, std::nullopt, layer);
       }},
      {load_own_label,
       [](Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list,
          FileLayer& layer) {
         load_kind<Record>(console, students, ledger, list, kOwnFile, layer);
       }},
      {save_named_label,
       [](Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list,
          FileLayer& layer) {
         save_named(console, base_of<Record>(students, list), layer, ledger);
       }},
      {save_own_label,
       [](Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list,
          FileLayer& layer) {
         save_default(console, base_of<Record>(students, list), kOwnFile, layer, ledger);
       }},
  };
}

constexpr BaseItems kApplicantItems =
    base_items<ApplicantRecord, kApplicantFile>("Загрузить основную базу из выбранного файла"_cp866,
                                                "Загрузить основную базу из файла bit.dat"_cp866,
                                                "Сохранить основную базу в указанном файле"_cp866,
                                                "Сохранить основную базу в файле bit.dat"_cp866);
constexpr BaseItems kStudentItems = base_items<StudentRecord, kStudentFile>(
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
void perform_choice(const FileMenu& menu, Console& console, StudentBase& students,
                    FileLedger& ledger, ApplicantList& list, int choice, FileLayer& layer) {
  const int index = choice - menu.layout.first_number;
  if (index >= 0 && index < static_cast<int>(menu.items.size())) {
    menu.items[static_cast<std::size_t>(index)].action(console, students, ledger, list, layer);
  }
}

}  // namespace

void startup_load(Console& console, ApplicantList& list, FileLedger& ledger, FileLayer& layer) {
  if (list.has_store()) {
    list.load();
  } else {
    ApplicantBase records;
    const FileStatus status = base_load(records, os_path(kApplicantFile), layer);
    if (!status.ok()) base_clear(records);  // never part of a file
    list.replace_all(records);
    if (status.missing()) {
      ledger.mark_on_disk(list.base());  // empty, as the disk has it
      ledger.mark_missing(os_path(kApplicantFile));
      // No key is awaited: the window is there for the length of the tone.
      Notice(console, error_window(2))
          .line({2, 10, "Нет базы на диске"_cp866})
          .error_tone()
          .close();
      return;
    }
    // Nothing has been typed yet, and going on would invite a save over the file not read.
    if (!status.ok()) console.fatal_error(status.error, report_detail(status, kApplicantFile));
    ledger.mark_on_disk(list.base(), status, layer);
  }
  console.set_cursor(21, 30);
  console.write_text("*База загружена*"_cp866);
}

void perform_save(Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list,
                  int choice, FileLayer& layer) {
  perform_choice(kSaveMenu, console, students, ledger, list, choice, layer);
}

void load_menu(Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list,
               FileLayer& layer) {
  run_menu(kLoadMenu, console, students, ledger, list, layer);
}

void save_menu(Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list,
               FileLayer& layer) {
  run_menu(kSaveMenu, console, students, ledger, list, layer);
}

}  // namespace applicants
