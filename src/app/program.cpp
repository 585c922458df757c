#include "app/program.hpp"

#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "app/about.hpp"
#include "app/kept_work_words.hpp"
#include "console/menu.hpp"
#include "console/notice.hpp"
#include "console/store_windows.hpp"
#include "files/load_save.hpp"
#include "files/recovery.hpp"
#include "maintenance/correction_menu.hpp"
#include "maintenance/delete_records.hpp"
#include "reports/build_student_base.hpp"
#include "reports/view_menu.hpp"
#include "text/cp866.hpp"

namespace applicants {
using namespace literals;
namespace {

constexpr WindowSpec kMainWindow{1, colours::kMain, "СПИСОК АБИТУРЬЕНТОВ"_cp866, kFullScreen};
// The applicant list the commands change, and whether the window saying its store is away
// has been shown since the store was last reached.
struct SharedList {
  ApplicantList& list;
  bool away = false;
};

// Before a main-menu command on a shared list: what the outbox could commit now is
// committed, and the list catches up. A change of the outbox another operator overtook, or
// one the login may not make, is shown; so is a store that has just gone away.
void catch_up(Console& console, SharedList& shared) {
  ApplicantList& list = shared.list;
  if (!list.has_store()) return;
  // A change waiting was kept with the window that said why: the link lost then is not
  // announced again.
  const bool told = list.waiting() > 0;
  const auto outcome = list.catch_up();
  if (outcome == ApplicantList::Outcome::kConflict) report_conflict(console);
  if (outcome == ApplicantList::Outcome::kNoRight) report_no_right(console);
  const bool away = !list.fault().empty();
  if (away && !shared.away && !told) report_no_link(console, list.reason(), list.waiting() > 0);
  shared.away = away;
}

using MainMenu = Menu<StudentBase&, FileLedger&, SharedList&>;

// The digits stand in interior column 23. Each command starts with the list caught up.
constexpr MenuItem<MainMenu::Action> kMainItems[] = {
    {"О системе...  "_cp866,
     [](Console& console, StudentBase&, FileLedger&, SharedList& shared) {
       catch_up(console, shared);
       show_about(console);
     }},
    {"Корректировка данных"_cp866,
     [](Console& console, StudentBase&, FileLedger&, SharedList& shared) {
       catch_up(console, shared);
       correction_menu(console, shared.list);
     }},
    {"Уничтожение записей"_cp866,
     [](Console& console, StudentBase&, FileLedger&, SharedList& shared) {
       catch_up(console, shared);
       delete_records(console, shared.list);
     }},
    {"Просмотр базы"_cp866,
     [](Console& console, StudentBase& students, FileLedger&, SharedList& shared) {
       catch_up(console, shared);
       // The desk's own changes that still wait are in its table, as they will be once
       // committed: an entry that seemed missing would be typed again.
       ApplicantBase intended;
       view_base_menu(
           console,
           [&]() -> const ApplicantBase& {
             shared.list.catch_up();
             if (shared.list.waiting() == 0) return shared.list.base();
             shared.list.intended(intended);
             return intended;
           },
           students);
     }},
    {"Загрузка базы"_cp866,
     [](Console& console, StudentBase& students, FileLedger& ledger, SharedList& shared) {
       catch_up(console, shared);
       load_menu(console, students, ledger, shared.list);
     }},
    {"Сохранение базы"_cp866,
     [](Console& console, StudentBase& students, FileLedger& ledger, SharedList& shared) {
       catch_up(console, shared);
       save_menu(console, students, ledger, shared.list);
     }},
    {"Создание новой базы"_cp866,
     [](Console& console, StudentBase& students, FileLedger&, SharedList& shared) {
       catch_up(console, shared);
       build_student_base(console, shared.list.base(), students);
     }},
};

// In the main window, written over itself from interior row 7 each time it asks.
constexpr MainMenu kMainMenu{
    .window = std::nullopt,
    .layout = {.indent = 23, .first_number = 0, .blank_lines = 0, .row = 7},
    .items = kMainItems,
    .exit_label = "Выход из программы"_cp866,
    .out_of_range = OnOutOfRange::kReportInputError,
};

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
        startup_load(console_, *list_, ledger_);
        if (list_->has_store()) taken_ = offer_waiting_changes(console_, *list_);
        announce_recovery_files(console_, list_->has_store());
        main_menu(console_, bases_.students, ledger_, *list_);
        // Choice 7 ends the program without a question, as it always has; changes still
        // waiting get a last try first.
        if (list_->waiting() > 0) list_->catch_up();
        for (const auto& line : keep_unsaved_work()) {
          farewell_ += (farewell_.empty() ? "" : "\n") + line;
        }
        console_.remove_window();
        // The start-up screen is back; show it before the terminal is given back.
        terminal_.show(console_.screen(), std::nullopt);
        return 0;
      } catch (const std::bad_alloc&) {
        reserve_.release();
        console_.fatal_error(err::kOutOfMemory, "the bases use all free memory");
      } catch (const TerminalClosed&) {
        // Ended from outside while the bases are still here: here in the main line rather
        // than in a handler.
        terminal_.leave_message(keep_unsaved_work());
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

  // Whatever the end (choice 7, a hang-up, an end signal), what this run would lose goes to
  // the recovery files first: the bases' work no file holds, and on a shared list the
  // changes still waiting for the store (its applicants are the store's). Returns the lines
  // for standard error, once the terminal is given back: where work went earlier in the run
  // too, and where it went now or that it could not be written. Shows nothing, never throws.
  std::vector<std::string> keep_unsaved_work() noexcept {
    std::vector<std::string> lines;
    try {
      lines = kept_work_lines(ledger_.kept());
      if (list_->has_store()) ledger_.mark_on_disk(list_->base());
      for (auto& line : kept_work_lines(save_for_recovery(bases_, ledger_))) {
        lines.push_back(std::move(line));
      }
      const auto written = save_waiting_changes(*list_);
      if (written) {
        const std::size_t n = list_->waiting();
        // The store's name once: the fault's text begins with it too.
        const std::string& name = list_->store()->name();
        std::string why_not = list_->fault();
        if (why_not.starts_with(name + ": ")) why_not.erase(0, name.size() + 2);
        if (why_not.empty()) why_not = "the store could not be reached";
        std::string line = "applicants: " + std::to_string(n) + (n == 1 ? " change" : " changes") +
                           " not committed to " + name + " (" + why_not + ")";
        line += written->written()
                    ? "; written to " + written->path
                    : "; and no recovery file could be written (" + why_not_kept(*written) + ")";
        lines.push_back(std::move(line));
      }
      // The changes an earlier run left, taken at the start, are committed now or written
      // anew with the others.
      if (!written || written->written()) {
        for (const std::string& path : taken_) posix_file_layer().remove(path);
      }
    } catch (...) {
    }
    return lines;
  }

  MemoryReserve reserve_;  // first: taken before anything else
  Terminal& terminal_;
  Console console_;
  Bases bases_;
  FileLedger ledger_{bases_};
  std::unique_ptr<ApplicantList> list_;
  std::vector<std::string> taken_;  // changes files of an earlier run this one took over
  std::string farewell_;
};

}  // namespace

void main_menu(Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list) {
  SharedList shared{list};
  run_menu(kMainMenu, console, students, ledger, shared);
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
