#include "app/program.hpp"

#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "app/about.hpp"
#include "base/data_files.hpp"
#include "console/notice.hpp"
#include "console/store_windows.hpp"
#include "files/load_save.hpp"
#include "files/recovery.hpp"
#include "maintenance/correction_menu.hpp"
#include "maintenance/delete_records.hpp"
#include "reports/build_student_base.hpp"
#include "reports/view_menu.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
using namespace literals;
namespace {

constexpr WindowSpec kMainWindow{1, colours::kMain, "СПИСОК АБИТУРЬЕНТОВ"_cp866, kFullScreen};
constexpr WindowSpec kInputErrorWindow{16, colours::kError, "ОШИБКА ВВОДА"_cp866, kMessageRect};

constexpr NoticeLine kInputError[] = {
    {1, 0, "        Введите число от 0 до 7,"_cp866},
    {2, 0, "  соответствующее выбранному пункту"_cp866},
};

// The main menu lines: the digit stands in interior column 23.
constexpr std::string_view kMenuLines[] = {
    "                       0 - О системе...  "_cp866,
    "                       1 - Корректировка данных"_cp866,
    "                       2 - Уничтожение записей"_cp866,
    "                       3 - Просмотр базы"_cp866,
    "                       4 - Загрузка базы"_cp866,
    "                       5 - Сохранение базы"_cp866,
    "                       6 - Создание новой базы"_cp866,
    "                       7 - Выход из программы"_cp866,
};
constexpr auto kPrompt = "                       =>"_cp866;
constexpr std::int16_t kExit = 7;

// The commands of choices 0 to 6, in the order of the menu.
using Command = void (*)(Console&, Bases&, FileLedger&, ApplicantList&);
constexpr Command kCommands[] = {
    [](Console& console, Bases&, FileLedger&, ApplicantList&) { show_about(console); },
    [](Console& console, Bases&, FileLedger&, ApplicantList& list) {
      correction_menu(console, list);
    },
    [](Console& console, Bases&, FileLedger&, ApplicantList& list) {
      delete_records(console, list);
    },
    [](Console& console, Bases& bases, FileLedger&, ApplicantList& list) {
      view_base_menu(console, bases, [&] { list.catch_up(); });
    },
    [](Console& console, Bases& bases, FileLedger& ledger, ApplicantList& list) {
      load_menu(console, bases, ledger, list);
    },
    [](Console& console, Bases& bases, FileLedger& ledger, ApplicantList&) {
      save_menu(console, bases, ledger);
    },
    [](Console& console, Bases& bases, FileLedger&, ApplicantList&) {
      build_student_base(console, bases);
    },
};

// Before a main-menu command on a shared list: what the outbox could commit now is
// committed, and the list catches up. A change of the outbox another operator overtook, or
// one the login may not make, is shown; so is a store that has just gone away.
void catch_up(Console& console, ApplicantList& list, bool& away) {
  if (!list.has_store()) return;
  const auto outcome = list.catch_up();
  if (outcome == ApplicantList::Outcome::kConflict) report_conflict(console);
  if (outcome == ApplicantList::Outcome::kNoRight) report_no_right(console);
  const bool now_away = !list.fault().empty();
  if (now_away && !away) report_no_link(console, list.reason(), list.waiting() > 0);
  away = now_away;
}

// The changes still waiting for the store, as the list would be with them made, into the
// recovery file; nothing when none waits. Shows nothing and never throws.
bool save_waiting_changes(const ApplicantList& list) noexcept {
  if (list.waiting() == 0) return false;
  try {
    ApplicantBase intended;
    list.intended(intended);
    return base_save(intended, std::string(kApplicantRecoveryFile)).ok();
  } catch (...) {
    return false;
  }
}

// kStartupReserve, held until release(). Taken with operator new itself, which a compiler
// may not leave out as it may an unused new-expression.
class MemoryReserve {
 public:
  // Throws std::bad_alloc when the memory is not there.
  MemoryReserve() : block_(::operator new(kStartupReserve)) {}
  ~MemoryReserve() { release(); }
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;
  void release() {
    ::operator delete(block_);
    block_ = nullptr;
  }

 private:
  void* block_;
};

// What the program holds for its whole run, from the memory reserve to the main window.
class Program {
 public:
  // Throws std::bad_alloc when the memory the program needs to start is not there.
  explicit Program(Terminal& terminal, std::unique_ptr<store::Store> store = nullptr)
      : terminal_(terminal), console_(terminal), list_(make_list(bases_, std::move(store))) {
    console_.open_window(kMainWindow);
    console_.clear_window();
  }

  const std::string& farewell() const { return farewell_; }

  // The start-up load, the main menu and the end; returns the exit status.
  int run() {
    try {
      try {
        if (list_->has_store()) {
          startup_load(console_, *list_);
        } else {
          startup_load(console_, bases_.applicants, ledger_);
        }
        announce_recovery_files(console_);
        main_menu(console_, bases_, ledger_, *list_);
        keep_waiting_changes();
        console_.remove_window();
        // The start-up screen is back; show it before the terminal is given back.
        terminal_.show(console_.screen(), std::nullopt);
        return 0;
      } catch (const std::bad_alloc&) {
        reserve_.release();
        console_.fatal_error(err::kOutOfMemory, "the bases use all free memory");
      } catch (const TerminalClosed&) {
        // Ended from outside while the bases are still here: what was typed since the last
        // save goes to the recovery files, here in the main line rather than in a handler.
        // A shared list's applicants are the store's, but for changes still waiting.
        if (list_->has_store()) ledger_.in_step(bases_.applicants);
        save_for_recovery(bases_, ledger_);
        save_waiting_changes(*list_);
        throw;
      }
    } catch (const FatalError& error) {
      return console_.show_fatal_report(error);
    }
  }

 private:
  static std::unique_ptr<ApplicantList> make_list(Bases& bases,
                                                  std::unique_ptr<store::Store> store) {
    if (!store) return std::make_unique<ApplicantList>(bases.applicants);
    return std::make_unique<ApplicantList>(bases.applicants, std::move(store));
  }

  // Choice 7 with changes the store has not taken yet: a last try, then the recovery file,
  // and a word on standard error.
  void keep_waiting_changes() {
    if (list_->waiting() == 0) return;
    list_->catch_up();
    if (list_->waiting() == 0) return;
    const std::size_t n = list_->waiting();
    farewell_ = "applicants: " + std::to_string(n) + (n == 1 ? " change" : " changes") +
                " not committed to " + list_->store()->name() + " (" + list_->fault() + ")";
    farewell_ += save_waiting_changes(*list_)
                     ? "; written to " + std::string(kApplicantRecoveryFile)
                     : "; and the recovery file " + std::string(kApplicantRecoveryFile) +
                           " could not be written";
  }

  MemoryReserve reserve_;  // first: taken before anything else
  Terminal& terminal_;
  Console console_;
  Bases bases_;
  FileLedger ledger_{bases_};
  std::unique_ptr<ApplicantList> list_;
  std::string farewell_;
};

}  // namespace

void report_input_error(Console& console) {
  Notice(console, kInputErrorWindow)
      .lines(kInputError)
      .press_any_key(5)
      .tone(20, 494)
      .tone(30, 392)
      .close_on_key();
}

void dispatch_choice(Console& console, Bases& bases, FileLedger& ledger, std::int16_t choice) {
  ApplicantList alone(bases.applicants);
  dispatch_choice(console, bases, ledger, alone, choice);
}

void dispatch_choice(Console& console, Bases& bases, FileLedger& ledger, ApplicantList& list,
                     std::int16_t choice) {
  if (choice == kExit) return;
  if (choice >= 0 && choice < static_cast<std::int16_t>(std::size(kCommands))) {
    kCommands[choice](console, bases, ledger, list);
  } else {
    report_input_error(console);
  }
}

void main_menu(Console& console, Bases& bases) {
  FileLedger ledger(bases);
  main_menu(console, bases, ledger);
}

void main_menu(Console& console, Bases& bases, FileLedger& ledger) {
  ApplicantList alone(bases.applicants);
  main_menu(console, bases, ledger, alone);
}

void main_menu(Console& console, Bases& bases, FileLedger& ledger, ApplicantList& list) {
  bool away = false;
  for (;;) {
    console.set_cursor(7, 0);
    for (const auto line : kMenuLines) {
      console.write_text(line);
      console.new_line();
    }
    console.write_text(kPrompt);
    const auto choice = console.read_int();
    if (!choice) continue;  // the menu is written again over itself
    console.clear_window();
    if (*choice != kExit) catch_up(console, list, away);
    dispatch_choice(console, bases, ledger, list, *choice);
    console.clear_window();
    if (*choice == kExit) return;
  }
}

int run(Terminal& terminal) {
  std::string farewell;
  return run(terminal, nullptr, farewell);
}

int run(Terminal& terminal, std::unique_ptr<store::Store> store, std::string& farewell) {
  std::unique_ptr<Program> program;
  try {
    program = std::make_unique<Program>(terminal, std::move(store));
  } catch (const std::bad_alloc&) {
    // No window is open: the words go to the terminal as they are.
    terminal.leave_message(
        {std::begin(kInsufficientMemoryLines), std::end(kInsufficientMemoryLines)});
    return kInsufficientMemoryStatus;
  }
  const int status = program->run();
  farewell = program->farewell();
  return status;
}

}  // namespace applicants
