// The shared store's message windows: texts, colours, tones, and the screen as before.

#include "console/store_windows.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "support/harness.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace literals;
using test::Harness;
using Tone = ScriptedTerminal::Tone;

void open_form(Harness& h) {
  h.console.open_window({9, {0x1A, 0x30}, "Ввод новых данных"_cp866, {0, 0, 25, 80}});
  // Gives the window some content, so a message that failed to restore the screen would show.
  h.console.write_text("form text");
}

TEST(StoreWindowTest, TextsColoursTonesAndRestore) {
  const struct {
    const char* name;
    std::function<void(Console&)> show;
    // All 38 cells are compared, so the blanks after the text count too, as does a row that must
    // be empty.
    std::vector<std::pair<int, const char*>> rows;  // interior row -> the whole row, UTF-8
  } cases[] = {
      {"report_conflict",
       report_conflict,
       {{1, "     Запись изменена или удалена      "},
        {2, "          другим оператором           "},
        {4, "        Нажмите на любую клавишу      "}}},
      {"report_no_link, kept",
       [](Console& c) { report_no_link(c, store::Cause::kNoLink); },
       {{0, "       Нет связи с общей базой        "},
        {1, "          Сервер недоступен           "},
        {2, "        Запись будет внесена,         "},
        {3, "      когда связь восстановится       "}}},
      {"report_no_link, nothing kept",
       [](Console& c) { report_no_link(c, store::Cause::kDiskFull, false); },
       {{0, "       Нет связи с общей базой        "},
        {1, "           Диск переполнен            "},
        {2, "                                      "}}},
      {"report_no_right",
       report_no_right,
       {{1, "        Нет права на изменение        "},
        {2, "              общей базы              "}}},
  };
  // The two report_no_link cases differ in the last argument. Left out, rows 2 and 3 promise that
  // the record will be entered once the link is back; false leaves row 2 blank. The cause is named
  // on row 1 either way.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    open_form(h);
    const Screen before = h.console.screen();
    EXPECT_FALSE(h.run([&] { c.show(h.console); }));
    // Six letters centred in the top border: column 18 + 1 + 16 = 35.
    EXPECT_EQ(h.text(6, 18 + 1 + (39 - 6) / 2, 6), "ОШИБКА");
    EXPECT_EQ(h.attr(6, 18), 0x4F);
    EXPECT_EQ(h.attr(7, 19), 0x4A);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(h.text(7 + row, 19, 38), text) << row;
    EXPECT_EQ(h.term.tones(), (std::vector<Tone>{{294, 70}}));
    Harness again;
    open_form(again);
    again.type("x");
    EXPECT_TRUE(again.run([&] { c.show(again.console); }));
    EXPECT_EQ(again.console.screen(), before);
  }
}

TEST(StoreWindowTest, TheLinkWindowSaysWhyInTheOperatorsWords) {
  const struct {
    store::Cause cause;
    const char* words;
  } cases[] = {
      {store::Cause::kLocked, "База занята другой программой"},
      {store::Cause::kDiskFull, "Диск переполнен"},
      {store::Cause::kNoLink, "Сервер недоступен"},
      {store::Cause::kReplaced, "Файл базы заменён или удалён"},
      {store::Cause::kDamaged, "Файл базы повреждён"},
      {store::Cause::kNoList, "Сбой общей базы"},
      {store::Cause::kOther, "Сбой общей базы"},
  };
  // kNoList and kOther are shown with the same words; the other causes have their own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    Harness h;
    open_form(h);
    EXPECT_FALSE(h.run([&] { report_no_link(h.console, c.cause); }));
    std::string row = h.text(8, 19, 38);
    const std::string words = c.words;
    const std::size_t at = row.find(words);
    // Must stop here when the words are missing, as the sums below would make no sense with npos.
    ASSERT_NE(at, std::string::npos) << row;
    // Centred: the blanks either side differ by one at most.
    const std::size_t before = at;
    // Counted in UTF-8 bytes, which works because only blanks, one byte each, stand outside the
    // words. For "Диск переполнен", 15 cells of 38, this gives 11 before and 12 after.
    const std::size_t after = row.size() - at - words.size();
    // The larger is taken first, because the values are unsigned and a negative difference would
    // wrap round.
    EXPECT_LE(before > after ? before - after : after - before, 1U) << row;
  }
}

TEST(StoreWindowTest, TheReplaceQuestionTakesDaAndNetOrEsc) {
  const struct {
    const char* keys;
    bool yes;
  } cases[] = {{"Д", true},      {"д", true},  {"Н", false},    {"н", false},
               {"<Esc>", false}, {"xД", true}, {"<F5>Н", false}};
  // Keys that are neither an answer nor Esc are passed over: "xД" is a yes, and after F5 the
  // question still waits for Н. This differs from ask_continue, where any key settles it, and the
  // caller's window is put back and not blanked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Harness h;
    open_form(h);
    const Screen before = h.console.screen();
    EXPECT_FALSE(h.run([&] { ask_replace_shared(h.console); }));
    EXPECT_EQ(h.text(6, 18 + 17, 6), "Вопрос");
    EXPECT_EQ(h.text(8, 19, 38), "         Заменить общую базу          ");
    EXPECT_EQ(h.text(9, 19, 38), "           записями файла?            ");
    EXPECT_EQ(h.text(11, 19, 23), "             [Д]а/[Н]ет");
    Harness again;
    open_form(again);
    again.type(c.keys);
    // Starts as the opposite of what is expected, so an answer that never arrives fails the check.
    bool yes = !c.yes;
    EXPECT_TRUE(again.run([&] { yes = ask_replace_shared(again.console); }));
    EXPECT_EQ(yes, c.yes);
    EXPECT_EQ(again.console.screen(), before);
  }
}

}  // namespace
}  // namespace applicants
