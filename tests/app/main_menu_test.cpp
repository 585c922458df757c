#include <gtest/gtest.h>

#include "app/program.hpp"
#include "console/menu.hpp"
#include "files/load_save.hpp"
#include "reports/build_student_base.hpp"
#include "support/harness.hpp"
#include "support/program_calls.hpp"
#include "support/temp_dir.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace literals;
using test::Harness;
using test::padded;
using Tone = ScriptedTerminal::Tone;

// The main window with the menu as it stands while the program waits for a choice.
std::vector<std::string> menu_screen() {
  std::string top = "┌";
  for (int i = 0; i < 30; ++i) top += "─";
  top += "СПИСОК АБИТУРЬЕНТОВ";
  for (int i = 0; i < 29; ++i) top += "─";
  top += "┐";
  std::string bottom = "└";
  for (int i = 0; i < 78; ++i) bottom += "─";
  bottom += "┘";
  const char* items[] = {
      "                       0 - О системе...  ",
      "                       1 - Корректировка данных",
      "                       2 - Уничтожение записей",
      "                       3 - Просмотр базы",
      "                       4 - Загрузка базы",
      "                       5 - Сохранение базы",
      "                       6 - Создание новой базы",
      "                       7 - Выход из программы",
      "                       =>",
  };
  std::vector<std::string> rows(25, "│" + padded("", 78) + "│");
  rows[0] = top;
  rows[24] = bottom;
  for (int i = 0; i < 9; ++i) rows[8 + i] = "│" + padded(items[i], 78) + "│";
  return rows;
}

std::vector<std::string> rows_of(const Screen& s) {
  std::vector<std::string> rows;
  rows.reserve(kScreenRows);
  for (int r = 0; r < kScreenRows; ++r) rows.push_back(s.row_utf8(r));
  return rows;
}

// A harness with the main window open, as the program has it when the menu runs.
struct MenuHarness : Harness {
  MenuHarness() {
    console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
  }
};

TEST(MainMenuTest, MenuScreenTextAndColours) {
  MenuHarness h;
  EXPECT_FALSE(h.run([&] { test::main_menu(h.console, h.bases); }));
  EXPECT_EQ(rows_of(h.console.screen()), menu_screen());
  EXPECT_EQ(h.attr(0, 0), 0x5E);
  EXPECT_EQ(h.attr(8, 24), 0x1A);
  // The answer is typed right after the prompt, in interior column 25.
  ASSERT_TRUE(h.term.cursors().back());
  EXPECT_EQ(*h.term.cursors().back(), (Position{16, 26}));
}

TEST(MainMenuTest, RejectedEntriesRedrawTheMenuWithoutWindowOrTone) {
  for (const char* entry : {"abc<Enter>", "+3<Enter>", "3x<Enter>", "<Enter>", "<Esc>"}) {
    SCOPED_TRACE(entry);
    MenuHarness h;
    h.type(entry);
    EXPECT_FALSE(h.run([&] { test::main_menu(h.console, h.bases); }));
    EXPECT_EQ(h.console.window_count(), 1u);
    EXPECT_TRUE(h.term.tones().empty());
    EXPECT_EQ(h.row(12), menu_screen()[12]);
  }
  // The rejected text stays right of the prompt until the next accepted entry.
  MenuHarness h;
  h.type("abcdef<Enter>");
  EXPECT_FALSE(h.run([&] { test::main_menu(h.console, h.bases); }));
  EXPECT_EQ(h.text(16, 24, 10), "=>abcdef  ");
  h.type("9<Enter>");
  EXPECT_FALSE(h.run([&] { test::main_menu(h.console, h.bases); }));
}

TEST(MainMenuTest, NumbersOutsideTheMenuShowTheInputErrorWindow) {
  for (const char* entry : {"8<Enter>", "-1<Enter>", "100<Enter>"}) {
    SCOPED_TRACE(entry);
    MenuHarness h;
    h.type(entry);
    EXPECT_FALSE(h.run([&] { test::main_menu(h.console, h.bases); }));
    EXPECT_EQ(h.text(6, 18 + 14, 12), "ОШИБКА ВВОДА");
    EXPECT_EQ(h.text(8, 19, 32), "        Введите число от 0 до 7,");
    EXPECT_EQ(h.text(9, 19, 35), "  соответствующее выбранному пункту");
    EXPECT_EQ(h.text(12, 19, 32), "        Нажмите на любую клавишу");
    EXPECT_EQ(h.attr(7, 19), 0x4A);
    EXPECT_EQ(h.attr(6, 18), 0x4F);
    // The main window was cleared before the window opened.
    EXPECT_EQ(h.text(9, 1, 17), std::string(17, ' '));
    EXPECT_EQ(h.term.tones(), (std::vector<Tone>{{494, 20}, {392, 30}}));

    // Any key, an extended one too, closes it; the main window is cleared and the menu shown.
    // The extended key's scan code (F2: 0x3C, "<") reaches the menu's read as a character.
    MenuHarness again;
    again.type(std::string(entry) + "<F2>");
    EXPECT_FALSE(again.run([&] { test::main_menu(again.console, again.bases); }));
    auto expected = menu_screen();
    expected[16] = "│" + padded("                       =><", 78) + "│";
    EXPECT_EQ(rows_of(again.console.screen()), expected);
    EXPECT_EQ(again.console.window_count(), 1u);
  }
}

TEST(RunTest, ChoiceSevenEndsWithTheStartScreenBack) {
  for (const char* entry : {"7<Enter>", " 7 <Enter>", "07<Enter>"}) {
    SCOPED_TRACE(entry);
    test::TempDir dir;
    dir.write("bit.dat", "");
    ScriptedTerminal term(entry);
    EXPECT_EQ(test::run(term), 0);
    EXPECT_EQ(term.screens().back(), Screen());
  }
}

TEST(RunTest, RejectedEntryStaysBesideTheRedrawnMenu) {
  test::TempDir dir;
  dir.write("bit.dat", "");
  ScriptedTerminal term("abc<Enter>7<Enter>");
  EXPECT_EQ(test::run(term), 0);
  // The wait after the rejected entry (the fifth) shows the menu and the rejected text.
  const Screen& last_menu = term.screens()[4];
  auto expected = menu_screen();
  expected[16] = "│" + padded("                       =>abc", 78) + "│";
  // The start-up load's message stays under the menu until a command is accepted.
  expected[22] = "│" + padded(std::string(30, ' ') + "*База загружена*", 78) + "│";
  EXPECT_EQ(rows_of(last_menu), expected);
}

// Each command runs on a blank main window: around the command's own window the screen is
// exactly that of the command opened over a freshly opened main window, with neither the
// menu nor the start-up load's "*База загружена*" left beside it.
TEST(RunTest, TheMainWindowIsBlankWhileACommandRuns) {
  struct Case {
    const char* keys;
    void (*command)(Console&, Bases&);
  };
  const Case cases[] = {
      {"8<Enter>", [](Console& c, Bases&) { report_input_error(c, 0, 7); }},
      {"4<Enter>",
       [](Console& c, Bases& b) {
         FileLedger ledger(b);
         ApplicantList alone(b.applicants);
         load_menu(c, b.students, ledger, alone);
       }},
      {"6<Enter>", [](Console& c, Bases& b) { build_student_base(c, b.applicants, b.students); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    test::TempDir dir;
    dir.write("bit.dat", "");
    ScriptedTerminal term(c.keys);
    EXPECT_THROW(test::run(term), ScriptExhausted);
    MenuHarness fresh;
    EXPECT_FALSE(fresh.run([&] { c.command(fresh.console, fresh.bases); }));
    ASSERT_FALSE(term.screens().empty());
    EXPECT_EQ(rows_of(term.screens().back()), rows_of(fresh.console.screen()));
  }
}

}  // namespace
}  // namespace applicants
