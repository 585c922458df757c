#include "app/program.hpp"

#include <iterator>
#include <memory>
#include <new>

#include "app/about.hpp"
#include "console/menu.hpp"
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
using MainMenu = Menu<Bases&, FileLedger&>;

// The digits stand in interior column 23.
constexpr MenuItem<MainMenu::Action> kMainItems[] = {
    {"О системе...  "_cp866, [](Console& console, Bases&, FileLedger&) { show_about(console); }},
    {"Корректировка данных"_cp866, [](Console& console, Bases& bases,
                                      FileLedger&) { correction_menu(console, bases.applicants); }},
    {"Уничтожение записей"_cp866, [](Console& console, Bases& bases,
                                     FileLedger&) { delete_records(console, bases.applicants); }},
    {"Просмотр базы"_cp866,
     [](Console& console, Bases& bases, FileLedger&) { view_base_menu(console, bases); }},
    {"Загрузка базы"_cp866,
     [](Console& console, Bases& bases, FileLedger& ledger) { load_menu(console, bases, ledger); }},
    {"Сохранение базы"_cp866,
     [](Console& console, Bases& bases, FileLedger& ledger) { save_menu(console, bases, ledger); }},
    {"Создание новой базы"_cp866,
     [](Console& console, Bases& bases, FileLedger&) { build_student_base(console, bases); }},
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
  explicit Program(Terminal& terminal) : terminal_(terminal), console_(terminal) {
    console_.open_window(kMainWindow);
    console_.clear_window();
  }

  // The start-up load, the main menu and the end; returns the exit status.
  int run() {
    try {
      try {
        startup_load(console_, bases_.applicants, ledger_);
        announce_recovery_files(console_);
        main_menu(console_, bases_, ledger_);
        console_.remove_window();
        // The start-up screen is back; show it before the terminal is given back.
        terminal_.show(console_.screen(), std::nullopt);
        return 0;
      } catch (const std::bad_alloc&) {
        reserve_.release();
        console_.fatal_error(err::kOutOfMemory, "the bases use all free memory");
      } catch (const TerminalClosed&) {
        // Ended from outside while the bases are still here: what was typed since the last
        // save goes to the recovery files, here in the main line rather than in a handler;
        // where it went instead, or that it could not be written, is said once the terminal
        // is given back.
        terminal_.leave_message(save_for_recovery(bases_, ledger_));
        throw;
      }
    } catch (const FatalError& error) {
      return console_.show_fatal_report(error);
    }
  }

 private:
  MemoryReserve reserve_;  // first: taken before anything else
  Terminal& terminal_;
  Console console_;
  Bases bases_;
  FileLedger ledger_{bases_};
};

}  // namespace

void report_input_error(Console& console) {
  report_input_error(console, kMainMenu.layout.first_number, kMainMenu.exit_number());
}

void dispatch_choice(Console& console, Bases& bases, FileLedger& ledger, std::int16_t choice) {
  const int index = choice - kMainMenu.layout.first_number;
  if (index >= 0 && index < static_cast<int>(kMainMenu.items.size())) {
    kMainMenu.items[static_cast<std::size_t>(index)].action(console, bases, ledger);
  } else if (choice != kMainMenu.exit_number()) {
    report_input_error(console);
  }
}

void main_menu(Console& console, Bases& bases) {
  FileLedger ledger(bases);
  main_menu(console, bases, ledger);
}

void main_menu(Console& console, Bases& bases, FileLedger& ledger) {
  run_menu(kMainMenu, console, bases, ledger);
}

int run(Terminal& terminal) {
  std::unique_ptr<Program> program;
  try {
    program = std::make_unique<Program>(terminal);
  } catch (const std::bad_alloc&) {
    // No window is open: the words go to the terminal as they are.
    terminal.leave_message(
        {std::begin(kInsufficientMemoryLines), std::end(kInsufficientMemoryLines)});
    return kInsufficientMemoryStatus;
  }
  return program->run();
}

}  // namespace applicants
