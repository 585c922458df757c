/*
 * Shows message windows over a caller's window and checks their text, colours, tones and what they
 * leave behind. Where a window has to be both read and closed, two harnesses are used: one without
 * keys, which stops while the window is up, and one with a key typed, which lets the call return.
 * Both are set up by open_entry_window, so their screens start out equal.
 */
#include "console/message_windows.hpp"

#include <gtest/gtest.h>

#include "support/harness.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace literals;
using test::Harness;
using Tone = ScriptedTerminal::Tone;

// The caller's window under every message window in these tests.
void open_entry_window(Harness& h) {
  h.console.open_window({9, {0x1A, 0x30}, "Ввод новых данных"_cp866, {0, 0, 25, 80}});
  // Stands at screen row 1, column 1, inside the border; the ask_continue test reads these nine
  // cells to see that the window was blanked.
  h.console.write_text("form text");
}

struct WindowCase {
  const char* name;
  // A plain function pointer, so a lambda used here must capture nothing.
  void (*show)(Console&);
  const char* title;
  std::uint8_t screen_attr, frame_attr;
  // Rows not listed are not checked, and a listed one only as far as its text goes.
  std::vector<std::pair<int, const char*>> rows;  // interior row -> UTF-8 text from column 0
  std::vector<Tone> tones;
};

TEST(MessageWindowTest, TextColoursTonesAndRestore) {
  const WindowCase cases[] = {
      {"warn_unsaved",
       warn_unsaved,
       "Предупреждение",
       0x4A,
       0x4F,
       {{1, "        Не забудьте сохранить "},
        {2, "        вновь введеные данные!"},
        {4, "       Нажмите на любую клавишу"}},
       {}},
      {"report_error",
       [](Console& c) { report_error(c); },
       "ОШИБКА",
       0x4A,
       0x4F,
       {{0, "                                      "},
        {2, "                ОШИБКА"},
        {4, "        Нажмите на любую клавишу"}},
       {{294, 70}}},
      {"report_file_missing",
       report_file_missing,
       "ОШИБКА",
       0x4A,
       0x4F,
       {{2, "       Данного файла нет на диске"}, {4, "        Нажмите на любую клавишу"}},
       {{294, 70}}},
      {"report_done",
       report_done,
       "ОК",
       0x1B,
       0x5A,
       {{2, "          ОПЕРАЦИЯ ВЫПОЛНЕНА"}, {4, "        Нажмите на любую клавишу"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    open_entry_window(h);
    // Compared further down with the screen of the second harness, which was built by the same
    // steps.
    const Screen before = h.console.screen();
    EXPECT_FALSE(h.run([&] { c.show(h.console); }));
    // The window: outer rectangle at (6, 18), 8 x 40, title centred in the top border.
    const std::string title = c.title;
    // Counted in CP866, where a letter is one byte and one cell; in UTF-8 a Cyrillic letter takes
    // two bytes. "ОШИБКА" has 6, so it starts at column 18 + 1 + 33 / 2 = 35.
    const int title_len = static_cast<int>(cp866::from_utf8(title).size());
    EXPECT_EQ(h.text(6, 18 + 1 + (39 - title_len) / 2, title_len), title);
    EXPECT_EQ(h.text(6, 18, 1), "┌");
    EXPECT_EQ(h.text(13, 57, 1), "┘");
    EXPECT_EQ(h.attr(6, 18), c.frame_attr);
    EXPECT_EQ(h.attr(7, 19), c.screen_attr);
    for (const auto& [row, text] : c.rows) {
      const std::string expected = text;
      EXPECT_EQ(h.text(7 + row, 19, static_cast<int>(cp866::from_utf8(expected).size())), expected)
          << "row " << row;
    }
    EXPECT_EQ(h.term.tones(), c.tones);
    // Any key closes it, an extended key too; the screen is as before.
    Harness again;
    open_entry_window(again);
    again.type("<F5>");
    EXPECT_TRUE(again.run([&] { c.show(again.console); }));
    EXPECT_EQ(again.console.screen(), before);
    EXPECT_EQ(again.console.read_char(), scan::kF5);  // the scan code reaches the next read
  }
}

TEST(MessageWindowTest, ReportErrorDetailLine) {
  Harness h;
  open_entry_window(h);
  EXPECT_FALSE(h.run([&] { report_error(h.console, "Error 2001\nx"); }));
  // The line break in the detail is shown as a blank, so the text stays on one row. Its 12
  // characters are centred in 38 with 13 blanks on either side.
  EXPECT_EQ(h.text(7, 19, 38), "             Error 2001 x             ");
  EXPECT_EQ(h.text(9, 19 + 16, 6), "ОШИБКА");
}

TEST(MessageWindowTest, AskContinueOnlyCapitalEnStops) {
  struct Case {
    const char* key;
    bool stop;
  };
  // The Latin N is a different character from the Cyrillic Н and does not stop. Any other key, Esc
  // included, counts as going on; the question is not asked again.
  const Case cases[] = {{"Н", true},  {"н", false}, {"Д", false},       {"N", false},
                        {"n", false}, {"Y", false}, {"<Enter>", false}, {"<Esc>", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Harness h;
    open_entry_window(h);
    EXPECT_FALSE(h.run([&] { ask_continue(h.console); }));
    EXPECT_EQ(h.text(9, 19, 35), "  Продолжить процесс ввода данных? ");
    EXPECT_EQ(h.text(11, 19, 23), "             [Д]а/[Н]ет");
    EXPECT_EQ(h.text(6, 18 + 17, 6), "Вопрос");
    EXPECT_EQ(h.attr(7, 19), 0x2B);
    EXPECT_EQ(h.attr(6, 18), 0x78);
    Harness again;
    open_entry_window(again);
    again.type(c.key);
    bool stop = false;
    EXPECT_TRUE(again.run([&] { stop = ask_continue(again.console) == ContinueAnswer::kStop; }));
    EXPECT_EQ(stop, c.stop);
    // The caller's window is blank afterwards, whatever the answer.
    EXPECT_EQ(again.text(1, 1, 9), "         ");
    EXPECT_EQ(again.text(9, 19, 10), "          ");
    EXPECT_EQ(again.text(6, 18, 1), " ");  // the question window is gone
    EXPECT_EQ(again.console.get_cursor(), (Position{0, 0}));
  }
}

TEST(MessageWindowTest, KeyTypedDuringTheToneClosesTheWindowAfterIt) {
  Harness h;
  open_entry_window(h);
  const Screen before = h.console.screen();
  h.term.set_typed_ahead(true);
  h.type("x");
  // Called without run(), since the key already queued is all the window needs to close. The tone
  // is still sounded and recorded.
  report_file_missing(h.console);
  EXPECT_EQ(h.console.screen(), before);
  EXPECT_EQ(h.term.tones(), (std::vector<Tone>{{294, 70}}));
}

}  // namespace
}  // namespace applicants
