// The About window, through its screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/about.hpp"
#include "support/harness.hpp"

namespace applicants::test {
namespace {

// Interior rows with their texts; every other row is blank.
struct Line {
  int row;
  int col;  // where the text proper starts after its leading blanks
  const char* text;
};

TEST(About, ShowsNameCreditsAndPrompt) {
  Harness h;
  EXPECT_FALSE(h.run([&] { show_about(h.console); }));

  std::string top = "┌";
  for (int i = 0; i < 33; ++i) top += "─";
  top += "О системе...";
  for (int i = 0; i < 33; ++i) top += "─";
  top += "┐";
  EXPECT_EQ(h.row(0), top);
  EXPECT_EQ(h.text(0, 34, 12), "О системе...");  // screen columns 34 to 45

  const Line fixed[] = {
      {2, 21, "Инфоpмационно-спpавочная система"},
      {4, 28, "Список абитурьентов     "},
      {22, 26, "Нажмите на любую клавишу"},
  };
  const int credit_rows[] = {8, 9, 12, 14};
  const int credit_cols[] = {24, 29, 28, 23};
  for (int r = 0; r < 23; ++r) {
    SCOPED_TRACE(r);
    const std::string row = h.text(r + 1, 1, 78);
    EXPECT_EQ(h.text(r + 1, 0, 1), "│");
    EXPECT_EQ(h.text(r + 1, 79, 1), "│");
    bool described = false;
    for (const Line& l : fixed) {
      if (l.row != r) continue;
      described = true;
      EXPECT_EQ(row, padded(std::string(static_cast<std::size_t>(l.col), ' ') + l.text, 78));
    }
    for (int i = 0; i < 4; ++i) {
      if (credit_rows[i] != r) continue;
      described = true;
      // A credit line of our own: it starts at its column.
      EXPECT_EQ(h.text(r + 1, 1, credit_cols[i]), padded("", credit_cols[i]));
      EXPECT_NE(h.text(r + 1, 1 + credit_cols[i], 1), " ");
    }
    if (!described) {
      EXPECT_EQ(row, padded("", 78));
    }
  }
  EXPECT_NE(h.row(15).find("2026"), std::string::npos);
  EXPECT_EQ(
      h.row(24), "└" + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "─";
        return s;
      }() + "┘");

  EXPECT_EQ(h.attr(0, 0), 0x1E);
  EXPECT_EQ(h.attr(0, 34), 0x1E);
  EXPECT_EQ(h.attr(3, 30), 0x1B);
  EXPECT_EQ(h.attr(23, 27), 0x1B);
  EXPECT_EQ(h.attr(20, 5), 0x1B);
  EXPECT_EQ(h.term.tones(), (std::vector<ScriptedTerminal::Tone>{{220, 5}}));
  // The tone sounds with the texts written and before the prompt.
  ASSERT_EQ(h.term.screens().size(), 2u);
  for (int r = 0; r < 25; ++r) {
    SCOPED_TRACE(r);
    if (r == 23) {
      EXPECT_EQ(h.term.screens()[0].row_utf8(r), "│" + padded("", 78) + "│");
    } else {
      EXPECT_EQ(h.term.screens()[0].row_utf8(r), h.row(r));
    }
  }
}

TEST(About, AnyKeyClosesAndRestoresTheMainWindow) {
  for (const char* key : {"x", "<C-z>", "<Esc>", "<Enter>", "<F1>"}) {
    SCOPED_TRACE(key);
    Harness h;
    h.console.open_window({1, {0x1A, 0x5E}, cp("СПИСОК АБИТУРЬЕНТОВ"), {0, 0, 25, 80}});
    h.console.set_cursor(5, 23);
    h.console.write_text(cp("0 - О системе..."));
    const Screen before = h.console.screen();
    h.type(key);
    EXPECT_TRUE(h.run([&] { show_about(h.console); }));
    EXPECT_EQ(h.console.screen(), before);
    EXPECT_EQ(h.console.window_count(), 1u);
    EXPECT_EQ(h.console.get_cursor(), (Position{5, 39}));
  }
}

// The key's value is not used: an extended key's scan code is left for the next read.
TEST(About, ExtendedKeyLeavesItsScanCodeForTheNextRead) {
  Harness h;
  h.type("<F1>");
  EXPECT_TRUE(h.run([&] { show_about(h.console); }));
  EXPECT_EQ(h.console.read_char(), scan::kF1);
}

}  // namespace
}  // namespace applicants::test
