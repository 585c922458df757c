/*
 * Drives menus with scripted keys and checks what they draw, which tones sound and which actions
 * run. The tests share one table of two items and a few menus over it, and each builds a fresh
 * MenuHarness with the caller's window already open. A run comes back false when the keys give out
 * first, with the screen as it stood at that wait, so such runs look at a menu still on show; true
 * means the menu ended.
 */
#include "console/menu.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/harness.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace literals;
using test::Harness;
using test::interior;
using test::line;
using Tone = ScriptedTerminal::Tone;

// The actions note their item's number and write a word, so a test sees what ran and in what
// state the window was left after it.
using TestMenu = Menu<std::vector<int>&>;
// ask_menu_once returns a pointer into this table, so the last test compares addresses and not
// labels.
constexpr MenuItem<TestMenu::Action> kItems[] = {
    {"Первый"_cp866,
     [](Console& console, std::vector<int>& ran) {
       ran.push_back(1);
       console.write_text("first");
     }},
    {"Второй"_cp866, [](Console&, std::vector<int>& ran) { ran.push_back(2); }},
};

constexpr WindowSpec kCallerWindow{1, colours::kMain, "Caller"_cp866, kFullScreen};
constexpr WindowSpec kMenuWindow{3, colours::kViewMenu, "Menu"_cp866, kFullScreen};
// Two items from row 2 put the exit on row 4 and the prompt on row 5; the exit takes the number
// after the last item, here 3.
constexpr MenuLayout kLayout{.indent = 4, .first_number = 1, .blank_lines = 0, .row = 2};

// With end and out_of_range left at their defaults, the menu comes back after an action and asks
// again without an error window.
constexpr TestMenu kLooping{
    .window = kMenuWindow, .layout = kLayout, .items = kItems, .exit_label = "Выход"_cp866};
constexpr TestMenu kOnce{.window = kMenuWindow,
                         .layout = kLayout,
                         .items = kItems,
                         .exit_label = "Выход"_cp866,
                         .end = MenuEnd::kAfterOneChoice};
// Having no window, it draws in the caller's. Counting from 0, the items are 0 and 1 and the exit
// is 2.
constexpr TestMenu kFromZeroReporting{
    .window = std::nullopt,
    .layout = {.indent = 4, .first_number = 0, .blank_lines = 0, .row = 2},
    .items = kItems,
    .exit_label = "Выход"_cp866,
    .out_of_range = OnOutOfRange::kReportInputError};

struct MenuHarness : Harness {
  MenuHarness() { console.open_window(kCallerWindow); }
  std::vector<int> ran;
  bool run_menu(const TestMenu& menu) {
    // The qualified name is needed, as the member run_menu hides the function it calls.
    return run([&] { applicants::run_menu(menu, console, ran); });
  }
};

TEST(MenuTest, DrawsTheItemsNumberedFromTheTableThenTheExitAndThePrompt) {
  struct Case {
    const char* name;
    const TestMenu& menu;
    const char* first;
    const char* second;
    const char* exit;
  };
  const Case cases[] = {
      {"from one", kLooping, "    1 - Первый", "    2 - Второй", "    3 - Выход"},
      {"from zero", kFromZeroReporting, "    0 - Первый", "    1 - Второй", "    2 - Выход"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuHarness h;
    EXPECT_FALSE(h.run_menu(c.menu));
    EXPECT_EQ(interior(h, 2), line(c.first));
    EXPECT_EQ(interior(h, 3), line(c.second));
    EXPECT_EQ(interior(h, 4), line(c.exit));
    EXPECT_EQ(interior(h, 5), line("    =>"));
  }
}

TEST(MenuTest, AMenuOfItsOwnOpensWithTheMenuToneAndClosesAtItsEnd) {
  MenuHarness h;
  const Screen before = h.console.screen();
  h.type("3<Enter>");
  EXPECT_TRUE(h.run_menu(kLooping));
  // The tone belongs to opening the window; a menu drawn in place, below, sounds none.
  EXPECT_EQ(h.term.tones(), (std::vector<Tone>{{220, 5}}));
  EXPECT_EQ(h.console.window_count(), 1u);
  EXPECT_EQ(h.console.screen(), before);

  MenuHarness in_place;
  in_place.type("2<Enter>");
  EXPECT_TRUE(in_place.run_menu(kFromZeroReporting));
  EXPECT_TRUE(in_place.term.tones().empty());
  EXPECT_EQ(in_place.console.window_count(), 1u);
}

TEST(MenuTest, RunsTheChosenActionsUntilTheExitOrAfterOneChoice) {
  struct Case {
    const char* keys;
    const TestMenu& menu;
    std::vector<int> ran;
  };
  // In the third case 0, 4 and -1 lie outside 1 to 3 and run nothing, 2 runs, and 3 leaves. With
  // kOnce a refused answer does not use up the one choice: 9, abc and Esc are passed over until 1
  // runs.
  const Case cases[] = {
      {"3<Enter>", kLooping, {}},
      {"1<Enter>2<Enter>1<Enter>3<Enter>", kLooping, {1, 2, 1}},
      {"0<Enter>4<Enter>-1<Enter>2<Enter>3<Enter>", kLooping, {2}},
      {"2<Enter>", kOnce, {2}},
      {"3<Enter>", kOnce, {}},
      {"9<Enter>abc<Enter><Esc>1<Enter>", kOnce, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    MenuHarness h;
    h.type(c.keys);
    EXPECT_TRUE(h.run_menu(c.menu));
    EXPECT_EQ(h.ran, c.ran);
  }
}

TEST(MenuTest, TheWindowIsClearedBeforeAndAfterAnAction) {
  MenuHarness h;
  h.type("1<Enter>");
  EXPECT_FALSE(h.run_menu(kLooping));
  // The action wrote "first" at (0, 0) of the cleared window, and it was cleared again.
  EXPECT_EQ(interior(h, 0), line(""));
  EXPECT_EQ(interior(h, 2), line("    1 - Первый"));
}

TEST(MenuTest, AnAnswerThatIsNoNumberDrawsTheMenuOverItselfUncleared) {
  MenuHarness h;
  h.type("abc<Enter>");
  EXPECT_FALSE(h.run_menu(kLooping));
  EXPECT_EQ(interior(h, 5), line("    =>abc"));
  // Back just after the prompt: four blanks and the two characters of "=>" make column 6.
  EXPECT_EQ(h.console.get_cursor(), (Position{5, 6}));
}

TEST(MenuTest, ANumberOutsideTheTableNamesTheNumbersThereAre) {
  MenuHarness h;
  h.type("7<Enter>");
  EXPECT_FALSE(h.run_menu(kFromZeroReporting));
  // The input error window in the message window's place, over the cleared menu window.
  EXPECT_EQ(h.text(6, 18 + 14, 12), "ОШИБКА ВВОДА");
  EXPECT_EQ(h.text(8, 19, 32), "        Введите число от 0 до 2,");
  EXPECT_EQ(h.text(9, 19, 35), "  соответствующее выбранному пункту");
  EXPECT_EQ(h.term.tones(), (std::vector<Tone>{{494, 20}, {392, 30}}));
  EXPECT_TRUE(h.ran.empty());

  // Silent where the menu asks again instead.
  MenuHarness silent;
  silent.type("7<Enter>");
  EXPECT_FALSE(silent.run_menu(kLooping));
  EXPECT_EQ(silent.term.tones(), (std::vector<Tone>{{220, 5}}));
  EXPECT_EQ(interior(silent, 0), line(""));
  EXPECT_EQ(interior(silent, 2), line("    1 - Первый"));
}

TEST(MenuTest, AskedOnceTheChoiceIsAnItemOrNothing) {
  struct Case {
    const char* keys;
    const MenuItem<TestMenu::Action>* chosen;
  };
  const Case cases[] = {
      {"1<Enter>", &kItems[0]}, {"2<Enter>", &kItems[1]}, {"3<Enter>", nullptr},
      {"0<Enter>", nullptr},    {"x<Enter>", nullptr},    {"<Esc>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    MenuHarness h;
    h.console.write_text("kept");
    h.type(c.keys);
    // Starts as an item, so a case expecting nullptr fails unless the call gives it.
    const MenuItem<TestMenu::Action>* chosen = &kItems[0];
    EXPECT_TRUE(
        h.run([&] { chosen = ask_menu_once<TestMenu::Action>(h.console, kLayout, kItems); }));
    EXPECT_EQ(chosen, c.chosen);
    // Nothing is cleared: what the window held stays, and the menu has no exit line.
    EXPECT_EQ(interior(h, 0), line("kept"));
    EXPECT_EQ(interior(h, 3), line("    2 - Второй"));
    // Only six characters are compared, since the typed answer is echoed after them.
    EXPECT_EQ(interior(h, 4).substr(0, 6), "    =>");
  }
}

}  // namespace
}  // namespace applicants
