// The main menu on a real terminal: the built program in an 80x25 tmux pane, typed at
// with real key bytes, read back as cells and colours, and its end and exit status.

#include <signal.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/program.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

constexpr std::string_view kTitle = "СПИСОК АБИТУРЬЕНТОВ";
constexpr std::string_view kMenuItems[] = {
    "0 - О системе...",        "1 - Корректировка данных", "2 - Уничтожение записей",
    "3 - Просмотр базы",       "4 - Загрузка базы",        "5 - Сохранение базы",
    "6 - Создание новой базы", "7 - Выход из программы",
};
constexpr int kFirstItemRow = 8;  // screen row of "0 - ...": interior row 7 of window 1
constexpr int kMenuCol = 24;      // screen column of the digits and of "=>"
constexpr int kPromptRow = 16;

int utf8_chars(std::string_view s) {
  int n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The whole menu is on the screen and no window covers it (the start-up "no base" window
// shows for 0.7 s when there is no bit.dat).
bool menu_shown(const Capture& c) {
  if (c.text(0, 31, utf8_chars(kTitle)) != kTitle) return false;
  for (int i = 0; i < 8; ++i) {
    const std::string_view item = kMenuItems[i];
    if (c.text(kFirstItemRow + i, kMenuCol, utf8_chars(item)) != item) return false;
  }
  return c.text(kPromptRow, kMenuCol, 2) == "=>" && !c.contains("ОШИБКА");
}

::testing::AssertionResult wait_for_menu(const TmuxSession& s) {
  if (s.wait_until(menu_shown)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no main menu on the screen:\n" << s.capture().dump();
}

// After the program's end the pane shows again what it showed before: the launcher's line,
// the normal screen, a visible cursor, autowrap on.
void expect_terminal_given_back(const TmuxSession& s) {
  EXPECT_TRUE(s.wait_for_text(kBanner)) << s.capture().dump();
  EXPECT_FALSE(s.capture().contains(kTitle)) << s.capture().dump();
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "0");
  EXPECT_EQ(s.pane_format("#{cursor_flag}"), "1");
  EXPECT_EQ(s.pane_format("#{wrap_flag}"), "1");
}

struct ColourCase {
  const char* name;
  std::optional<std::string> colorterm;
  std::vector<std::pair<std::string, std::string>> env;
  friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }
};

class MainMenuColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(MainMenuColours, MainWindowAndMenuStandAtTheirCellsInTheirColours) {
  TmuxSession::Options options;
  options.colorterm = GetParam().colorterm;
  options.env = GetParam().env;
  TmuxSession s(options);
  ASSERT_TRUE(wait_for_menu(s));
  const Capture c = s.capture();

  EXPECT_EQ(c.text(0, 0, 1), "┌");
  EXPECT_EQ(c.text(0, 79, 1), "┐");
  EXPECT_EQ(c.text(24, 0, 1), "└");
  EXPECT_EQ(c.text(0, 30, 1), "─");
  EXPECT_EQ(c.text(0, 50, 1), "─");
  // Frame and title yellow on magenta, the menu light green on blue.
  for (const int col : {0, 31, 49}) EXPECT_EQ(c.pc_attr(0, col), 0x5E) << "row 0, column " << col;
  EXPECT_EQ(c.pc_attr(12, 0), 0x5E);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(c.pc_attr(kFirstItemRow + i, kMenuCol), 0x1A) << "menu row " << i;
    EXPECT_EQ(c.pc_attr(kFirstItemRow + i, kMenuCol + 4), 0x1A) << "menu row " << i;
  }
  EXPECT_EQ(c.pc_attr(kPromptRow, kMenuCol), 0x1A);
  // The cursor waits just after the prompt.
  EXPECT_EQ(s.pane_format("#{cursor_y},#{cursor_x},#{cursor_flag}"), "16,26,1");
}

INSTANTIATE_TEST_SUITE_P(Modes, MainMenuColours,
                         ::testing::Values(ColourCase{"TrueColor", "truecolor", {}},
                                           ColourCase{"SixteenColours", std::nullopt, {}},
                                           ColourCase{"EightColoursBoldForBright",
                                                      std::nullopt,
                                                      {{"ABITUR_COLORS", "8"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainMenuTmux, WithoutColoursTheMenuIsPlainBoldText) {
  TmuxSession::Options options;
  options.env = {{"NO_COLOR", "1"}};
  TmuxSession s(options);
  ASSERT_TRUE(wait_for_menu(s));
  const Capture c = s.capture();
  for (const auto& [row, col] : {std::pair{0, 31}, std::pair{kFirstItemRow, kMenuCol}}) {
    const CapturedCell* cell = c.cell(row, col);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->style.fg, Color{}) << row << "," << col;
    EXPECT_EQ(cell->style.bg, Color{}) << row << "," << col;
    EXPECT_TRUE(cell->style.bold) << row << "," << col;
    EXPECT_FALSE(cell->style.reverse) << row << "," << col;
  }
}

TEST(MainMenuTmux, ANumberOutsideTheMenuShowsTheInputErrorWindowUntilAKey) {
  TmuxSession s;
  ASSERT_TRUE(wait_for_menu(s));
  s.type("8\r");
  ASSERT_TRUE(s.wait_for_text("ОШИБКА ВВОДА")) << s.capture().dump();
  const Capture c = s.capture();
  EXPECT_EQ(c.text(6, 18, 1), "┌");
  EXPECT_EQ(c.text(13, 57, 1), "┘");
  EXPECT_EQ(c.text(6, 32, 12), "ОШИБКА ВВОДА");
  EXPECT_EQ(c.text(8, 27, 24), "Введите число от 0 до 7,");
  EXPECT_EQ(c.text(12, 27, 24), "Нажмите на любую клавишу");
  EXPECT_EQ(c.pc_attr(6, 18), 0x4F);
  EXPECT_EQ(c.pc_attr(6, 32), 0x4F);
  EXPECT_EQ(c.pc_attr(8, 27), 0x4A);
  // The main window was cleared for the command: no menu line around the window.
  EXPECT_FALSE(c.contains("Корректировка")) << c.dump();

  s.type("x");
  ASSERT_TRUE(wait_for_menu(s));
  s.type("7\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

TEST(MainMenuTmux, TextThatIsNoNumberWritesTheMenuAgainWithNoWindow) {
  TmuxSession s;
  ASSERT_TRUE(wait_for_menu(s));
  s.type("abc");
  ASSERT_TRUE(s.wait_until([](const Capture& c) { return c.text(kPromptRow, 26, 3) == "abc"; }));
  EXPECT_EQ(s.pane_format("#{cursor_y},#{cursor_x}"), "16,29");
  s.type("\r");
  // Written again over itself: the cursor is back after the prompt, the typed text stays.
  ASSERT_TRUE(s.wait_until([&](const Capture&) {
    return s.pane_format("#{cursor_y},#{cursor_x}") == "16,26";
  })) << s.capture().dump();
  const Capture c = s.capture();
  EXPECT_TRUE(menu_shown(c)) << c.dump();
  EXPECT_EQ(c.text(kPromptRow, 26, 3), "abc");

  // The menu still answers.
  s.type("7\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

TEST(MainMenuTmux, CyrillicAndSemicolonAreTypedAsTheirCharacters) {
  TmuxSession s;
  ASSERT_TRUE(wait_for_menu(s));
  s.type("Жё;№");
  ASSERT_TRUE(s.wait_until([](const Capture& c) { return c.text(kPromptRow, 26, 4) == "Жё;№"; }))
      << s.capture().dump();
  // A character CP866 lacks, an unknown escape sequence and broken UTF-8 leave no trace.
  s.type("€\x1b[99~\xd0x");
  ASSERT_TRUE(s.wait_until([](const Capture& c) { return c.text(kPromptRow, 26, 5) == "Жё;№x"; }))
      << s.capture().dump();
  EXPECT_EQ(s.capture().text(kPromptRow, 31, 1), " ");
}

TEST(MainMenuTmux, EscAloneCancelsWhileCursorKeysEdit) {
  TmuxSession s;
  ASSERT_TRUE(wait_for_menu(s));
  s.type("12");
  ASSERT_TRUE(s.wait_until([](const Capture& c) { return c.text(kPromptRow, 26, 2) == "12"; }));
  s.type(keys::kEsc);
  // The read failed: the menu is written again and the cursor is back after the prompt.
  ASSERT_TRUE(s.wait_until([&](const Capture&) {
    return s.pane_format("#{cursor_y},#{cursor_x}") == "16,26";
  })) << s.capture().dump();
  // Left arrives as ESC [ D in one piece: a cursor move, not Esc and two characters.
  s.type(std::string("34") + std::string(keys::kLeft) + "5");
  ASSERT_TRUE(s.wait_until([](const Capture& c) { return c.text(kPromptRow, 26, 3) == "354"; }))
      << s.capture().dump();
  EXPECT_EQ(s.pane_format("#{cursor_y},#{cursor_x}"), "16,28");
}

TEST(MainMenuTmux, APasteIsTextWhileTheProgramRunsAndPlainBytesAfterIt) {
  TmuxSession s;
  ASSERT_TRUE(wait_for_menu(s));
  // Bracketed, the pasted DEL is dropped; bare, it would be Backspace and leave "1".
  s.paste("12\x7f");
  ASSERT_TRUE(s.wait_until([](const Capture& c) { return c.text(kPromptRow, 26, 2) == "12"; }))
      << s.capture().dump();
  EXPECT_EQ(s.pane_format("#{cursor_y},#{cursor_x}"), "16,28");
  // Typed keys are keys again after the paste.
  s.type(
      "\x7f\x7f"
      "7\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  expect_terminal_given_back(s);
  // The terminal echoes what comes now: the paste marks would show as ^[[200~.
  s.paste("pasted");
  ASSERT_TRUE(s.wait_for_text("pasted")) << s.capture().dump();
  EXPECT_FALSE(s.capture().contains("200~")) << s.capture().dump();
}

TEST(MainMenuTmux, CtrlCAndCtrlZAreKeysNotSignals) {
  TmuxSession s;
  ASSERT_TRUE(wait_for_menu(s));
  s.type("\x03\x1a\x1c\x11\x13");  // Ctrl-C, Ctrl-Z, Ctrl-\ (SIGQUIT), Ctrl-Q, Ctrl-S
  s.type("7\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(status->tty_restored);
}

TEST(MainMenuTmux, SevenEndsTheProgramAndGivesTheTerminalBack) {
  TmuxSession s;
  ASSERT_TRUE(wait_for_menu(s));
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "1");
  s.type("7\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(status->tty_restored);
  expect_terminal_given_back(s);
  EXPECT_EQ(s.program_stderr(), "");
}

struct EndSignalCase {
  const char* name;
  int sig;
  friend void PrintTo(const EndSignalCase& c, std::ostream* os) { *os << c.name; }
};

class MainMenuEndSignal : public ::testing::TestWithParam<EndSignalCase> {};

TEST_P(MainMenuEndSignal, WhileWaitingGivesTheTerminalBackAndEnds) {
  TmuxSession s;
  ASSERT_TRUE(wait_for_menu(s));
  s.signal_program(GetParam().sig);
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 128 + GetParam().sig);
  EXPECT_TRUE(status->tty_restored);
  expect_terminal_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(Signals, MainMenuEndSignal,
                         ::testing::Values(EndSignalCase{"Term", SIGTERM},
                                           EndSignalCase{"Hangup", SIGHUP},
                                           EndSignalCase{"Interrupt", SIGINT},
                                           EndSignalCase{"Quit", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainMenuTmux, ACrashGivesTheTerminalBackBeforeTheProgramDies) {
  TmuxSession s;
  ASSERT_TRUE(wait_for_menu(s));
  s.signal_program(SIGABRT);
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGABRT);
  EXPECT_TRUE(status->tty_restored);
  expect_terminal_given_back(s);
}

TEST(MainMenuTmux, StoppedTheTerminalIsGivenBackAndTheMenuReturnsOnContinue) {
  TmuxSession s;
  ASSERT_TRUE(wait_for_menu(s));
  s.type("12");  // typed text is part of the state that must survive
  ASSERT_TRUE(s.wait_until([](const Capture& c) { return c.text(kPromptRow, 26, 2) == "12"; }));
  s.signal_program(SIGTSTP);
  ASSERT_TRUE(s.wait_for_text("[launcher] stopped, modes restored")) << s.capture().dump();
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "0");
  EXPECT_FALSE(s.capture().contains(kTitle));

  s.type("fg\r");
  ASSERT_TRUE(wait_for_menu(s));
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "1");
  const Capture c = s.capture();
  EXPECT_EQ(c.text(kPromptRow, 26, 2), "12");
  EXPECT_EQ(c.pc_attr(kFirstItemRow, kMenuCol), 0x1A);
  s.type(
      "\x7f\x7f"
      "7\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(status->tty_restored);
}

TEST(MainMenuTmux, ATerminalTooSmallShowsANoticeAndTheScreenComesBackWhenItFits) {
  TmuxSession s;
  ASSERT_TRUE(wait_for_menu(s));
  s.resize(24, 80);
  ASSERT_TRUE(s.wait_for_text("Увеличьте окно терминала до 80x25")) << s.capture().dump();
  EXPECT_TRUE(s.capture().contains("Please enlarge the terminal to 80x25"));
  EXPECT_TRUE(s.capture().contains("80x24"));
  s.type("7\r");  // unseen keys do nothing
  s.resize(25, 100);
  ASSERT_TRUE(wait_for_menu(s));
  EXPECT_EQ(s.pane_format("#{pane_width}"), "100");
  EXPECT_FALSE(s.wait_exit(200ms));
  // Drawn at the top left, the rest of the wider pane blank.
  const Capture c = s.capture();
  EXPECT_EQ(c.text(0, 79, 1), "┐");
  EXPECT_EQ(c.text(0, 80, 20), std::string(20, ' '));
  s.type("7\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

TEST(MainMenuTmux, StartedOnATerminalTooSmallTheProgramWaitsForItToFit) {
  TmuxSession::Options options;
  options.rows = 24;  // as most terminals open; tmux ignores the request to resize
  TmuxSession s(options);
  ASSERT_TRUE(s.wait_for_text("Please enlarge the terminal to 80x25")) << s.capture().dump();
  s.resize(25, 80);
  ASSERT_TRUE(wait_for_menu(s));
  s.type("7\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(status->tty_restored);
  expect_terminal_given_back(s);
}

TEST(MainMenuTmux, TheFatalReportStaysInTheShellAfterTheProgramEnds) {
  ScratchDir dir;
  TmuxSession::Options options;
  options.working_dir = dir.path();
  {
    std::ofstream bad(options.working_dir / "bit.dat");
    bad << "no record here\n";
  }
  TmuxSession s(options);
  ASSERT_TRUE(s.wait_for_text("Press the SPACE bar")) << s.capture().dump();
  EXPECT_TRUE(s.capture().contains("KORVAL ERROR"));
  s.type(" ");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_NE(status->code, 0);
  EXPECT_TRUE(status->tty_restored);
  const std::string err = s.program_stderr();
  EXPECT_NE(err.find("KORVAL ERROR"), std::string::npos) << err;
  EXPECT_NE(err.find("Press the SPACE bar"), std::string::npos) << err;
}

// Started with too little memory, before its main window: the words on the terminal as they
// are, no window, status 1. The limit is what the program holds at its menu less half the
// memory it reserves at start, so everything before the reserve fits and the reserve does
// not. A sanitized program needs terabytes of address space for its shadow memory.
TEST(MainMenuTmux, WithoutTheMemoryToStartItSaysSoWithNoWindowAndEndsWithStatusOne) {
#ifdef APPLICANTS_SANITIZED
  GTEST_SKIP() << "a sanitized build cannot run under a small address-space limit";
#endif
  std::uint64_t at_menu = 0;
  {
    TmuxSession normal;
    ASSERT_TRUE(wait_for_menu(normal));
    at_menu = normal.program_address_space();
    normal.type("7\r");
    ASSERT_TRUE(normal.wait_exit());
  }
  ASSERT_GT(at_menu, kStartupReserve);
  TmuxSession::Options options;
  options.address_space_limit = at_menu - kStartupReserve / 2;
  TmuxSession s(options);
  const auto status = s.wait_exit();
  ASSERT_TRUE(status) << s.capture().dump();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 1);
  EXPECT_TRUE(status->tty_restored);
  EXPECT_EQ(s.program_stderr(), "\n\nInsufficient memory\n");
  expect_terminal_given_back(s);
}

}  // namespace
}  // namespace applicants::tmux
