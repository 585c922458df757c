/*
 * Exercises the text console through a scripted terminal: windows, text output, integer
 * conversion, line editing, single-key reads, tones and the fatal report. A typical test builds
 * its own Harness, opens one of two shared windows, queues keys with type(), calls the console and
 * then inspects the screen cells and the cursor. Keys have to be queued before the read that
 * consumes them, because a read that runs out of script throws ScriptExhausted. The harness's
 * text, row and attr take screen coordinates, while set_cursor and get_cursor count from the
 * window's first interior cell, so a framed window shifts the two by one more than its own origin.
 */
#include "console/console.hpp"

#include <gtest/gtest.h>

#include "support/harness.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace literals;
using test::Harness;
using test::padded;

// The attribute pair is interior first, frame second, and the rectangle is row, column, height,
// width. The frame takes one cell on each side of the full 25 x 80 screen, which leaves 23 x 78
// for text.
void open_main(Console& c) {
  c.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
}

// With the frame taken off, the interior is 6 x 38 and its cell (0, 0) is screen cell (7, 19), the
// offset behind the screen positions in the tests that use this window.
void open_message(Console& c) { c.open_window({10, {0x2B, 0x78}, "Вопрос"_cp866, {6, 18, 8, 40}}); }

TEST(WindowTest, MainWindowFrameTitleAndInterior) {
  Harness h;
  open_main(h.console);
  // The title has 19 characters, so 78 - 19 = 59 cells of the top border stay as line. An odd
  // remainder puts the extra cell on the left: 30 before the title, 29 after it.
  EXPECT_EQ(
      h.row(0), "┌" + std::string() + [] {
        std::string s;
        for (int i = 0; i < 30; ++i) s += "─";
        s += "СПИСОК АБИТУРЬЕНТОВ";
        for (int i = 0; i < 29; ++i) s += "─";
        return s;
      }() + "┐");
  EXPECT_EQ(h.text(0, 31, 19), "СПИСОК АБИТУРЬЕНТОВ");
  EXPECT_EQ(h.row(12), "│" + padded("", 78) + "│");
  EXPECT_EQ(h.text(24, 0, 1), "└");
  EXPECT_EQ(h.text(24, 79, 1), "┘");
  EXPECT_EQ(h.attr(0, 0), 0x5E);
  EXPECT_EQ(h.attr(0, 40), 0x5E);
  EXPECT_EQ(h.attr(1, 1), 0x1A);
  EXPECT_EQ(h.attr(23, 78), 0x1A);
  // A new window starts with its cursor at the first interior cell, although that cell is (1, 1)
  // on the screen.
  EXPECT_EQ(h.console.get_cursor(), (Position{0, 0}));
  // The interior is 23 x 78: the last interior cell is (22, 77).
  h.console.set_cursor(22, 77);
  EXPECT_THROW(h.console.set_cursor(23, 0), FatalError);
}

TEST(WindowTest, TitlesAreCentredAndCut) {
  Harness h;
  open_message(h.console);
  // 38 - 6 = 32 splits evenly, so 16 line cells follow the corner and the title starts 17 columns
  // from the window's left edge.
  EXPECT_EQ(h.text(6, 18 + 17, 6), "Вопрос");
  EXPECT_EQ(h.text(6, 18 + 16, 1), "─");
  // A window 6 wide has only 4 cells between its corners, so the title loses its end and the
  // corners survive.
  h.console.open_window({2, {0x07, 0x07}, "ABCDEFGH", {0, 0, 3, 6}});
  EXPECT_EQ(h.text(0, 0, 6), "┌ABCD┐");
}

TEST(WindowTest, RemoveRestoresOverlappingWindowsExactly) {
  Harness h;
  open_main(h.console);
  h.console.write_text("main text");
  // The snapshot has to be a copy: a reference to the live screen would be compared with itself
  // after the later windows are removed.
  const Screen with_main = h.console.screen();
  h.console.open_window({7, {0x3E, 0x78}, "Загрузка"_cp866, {5, 10, 15, 60}});
  h.console.write_text("load");
  const Screen with_load = h.console.screen();
  open_message(h.console);
  h.console.write_text("message");
  const Screen with_message = h.console.screen();
  h.console.open_window({3, {0x1B, 0x1E}, "x", {2, 50, 10, 30}});  // overlaps both and the frame
  h.console.remove_window();
  EXPECT_EQ(h.console.screen(), with_message);
  h.console.remove_window();
  EXPECT_EQ(h.console.screen(), with_load);
  h.console.write_text("+");  // the load window is current again with its cursor
  // The load window's interior starts at screen (6, 11). Its cursor was left at column 4 after
  // "load", so the plus lands there only if removal brings back the cursor as well as the cells.
  EXPECT_EQ(h.text(6, 11, 5), "load+");
  h.console.remove_window();
  EXPECT_EQ(h.console.screen(), with_main);
  h.console.remove_window();
  // Even the first window saved what lay beneath it, so removing the last one gives back the blank
  // initial screen.
  EXPECT_EQ(h.console.screen(), Screen());
}

TEST(WindowTest, PreconditionsEndTheProgramWithTheirNumbers) {
  struct Case {
    const char* what;
    // Plain ints let the table hold values such as -1 and 128. The frame attribute is narrowed to
    // a byte at the call, and 0 there means a window without a frame.
    int number, attr_frame, row, col, height, width;
    int expected;
  };
  // Valid numbers run from 1 to 127. The rectangle must end on the screen, so row 1 with height 25
  // fails (26 > 25), as does column 1 with width 80 (81 > 80). A frame uses two rows, so a framed
  // height of 2 would leave no interior.
  const Case cases[] = {
      {"number 0", 0, 0x78, 0, 0, 5, 5, err::kWindowNumber},
      {"number 128", 128, 0x78, 0, 0, 5, 5, err::kWindowNumber},
      {"negative row", 1, 0x78, -1, 0, 5, 5, err::kWindowGeometry},
      {"negative col", 1, 0x78, 0, -1, 5, 5, err::kWindowGeometry},
      {"too tall", 1, 0x78, 1, 0, 25, 5, err::kWindowGeometry},
      {"too wide", 1, 0x78, 0, 1, 5, 80, err::kWindowGeometry},
      {"framed 2 high", 1, 0x78, 0, 0, 2, 5, err::kWindowGeometry},
      {"unframed 0 wide", 1, 0, 0, 0, 1, 0, err::kWindowGeometry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    // Catching by hand instead of using EXPECT_THROW gives access to the error number, which is
    // what tells the cases apart.
    try {
      h.console.open_window({c.number,
                             {0x07, static_cast<std::uint8_t>(c.attr_frame)},
                             "",
                             {c.row, c.col, c.height, c.width}});
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.number(), c.expected);
    }
  }
  Harness h;
  h.console.open_window({1, {0x07, 0}, "", {0, 0, 1, 1}});  // the smallest unframed window is fine
  // The loop starts at 1 because one window is already open, so it fills the table exactly. Window
  // numbers need not be unique: 127 is used for each of these.
  for (int i = 1; i < Console::kMaxWindows; ++i) {
    h.console.open_window({127, {0x07, 0}, "", {0, 0, 1, 1}});
  }
  EXPECT_EQ(h.console.window_count(), 31u);
  try {
    h.console.open_window({1, {0x07, 0}, "", {0, 0, 1, 1}});
    ADD_FAILURE();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number(), err::kTooManyWindows);
  }
  Harness empty;
  try {
    empty.console.remove_window();
    ADD_FAILURE();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number(), err::kNoWindow);
  }
}

TEST(WriteTest, ControlBytesTabWrapAndScroll) {
  Harness h;
  open_message(h.console);  // interior 6 x 38 at screen (7, 19)
  // The carriage return neither moves the cursor nor draws anything, so c follows ab. The tab then
  // goes from column 3 to column 8. Bytes 0x01, 0x1B, 0x07 and 0xFF have no control effect here
  // and are drawn as glyphs.
  h.console.write_text("ab\rc\tX\n\x01\x1b\x07\xff");
  EXPECT_EQ(h.text(7, 19, 9), "abc     X");
  EXPECT_EQ(h.text(8, 19, 4), "☺←•\u00A0");
  EXPECT_EQ(h.console.screen().at(8, 22).ch, 0xFF);
  EXPECT_EQ(h.attr(8, 19), 0x2B);

  // A TAB at a column that is already a multiple of 8 goes on to the next one.
  h.console.set_cursor(2, 0);
  h.console.write_text("abcdefghijklmnopqr");
  h.console.set_cursor(2, 8);
  h.console.write_text("\tT");
  // The tab blanks the cells it passes, columns 8 to 15, which held i to p. T then replaces q at
  // column 16, and r at column 17 is left alone.
  EXPECT_EQ(h.text(9, 19, 18), "abcdefgh        Tr");

  // 37 characters on the bottom row do not scroll; the 38th does, cursor to (5, 0).
  h.console.set_cursor(5, 0);
  h.console.write_text(std::string(37, 'y'));
  EXPECT_EQ(h.text(7, 19, 2), "ab");
  EXPECT_EQ(h.console.get_cursor(), (Position{5, 37}));
  h.console.write_text("z");
  EXPECT_EQ(h.console.get_cursor(), (Position{5, 0}));
  // The former second interior row is now the first, which shows that exactly one scroll took
  // place.
  EXPECT_EQ(h.text(7, 19, 4), "☺←•\u00A0");
  EXPECT_EQ(h.text(11, 19, 38), std::string(37, 'y') + "z");
  EXPECT_EQ(h.text(12, 19, 38), std::string(38, ' '));
  EXPECT_EQ(h.text(12, 18, 1), "│");  // the frame does not move
  EXPECT_EQ(h.text(13, 18, 1), "└");
}

TEST(WriteTest, NewLineBlanksTheRestOfTheLine) {
  Harness h;
  open_main(h.console);
  h.console.write_text("old text on the line");
  h.console.set_cursor(0, 3);
  h.console.new_line();
  // The blanking starts at the cursor, column 3, so "old" stays and the other 17 characters of the
  // line are wiped before the cursor moves down.
  EXPECT_EQ(h.text(1, 1, 21), "old                  ");
  EXPECT_EQ(h.console.get_cursor(), (Position{1, 0}));
}

TEST(WriteTest, FullWidthScrollKeepsBordersAndOrder) {
  Harness h;
  open_main(h.console);
  // The first 22 new lines only take the cursor from row 0 to row 22. The other 78 scroll, which
  // drops 0 to 77 off the top.
  for (int i = 0; i < 100; ++i) {
    h.console.write_int(static_cast<std::int16_t>(i));
    h.console.new_line();
  }
  // After 100 lines the bottom row is blank and rows show 78..99 above it.
  EXPECT_EQ(h.text(1, 1, 2), "78");
  EXPECT_EQ(h.text(22, 1, 2), "99");
  EXPECT_EQ(h.text(23, 1, 2), "  ");
  for (int r = 1; r <= 23; ++r) {
    EXPECT_EQ(h.text(r, 0, 1), "│");
    EXPECT_EQ(h.text(r, 79, 1), "│");
    EXPECT_EQ(h.attr(r, 79), 0x5E);
  }
  // -32768 has no positive counterpart in 16 bits, so a conversion that negates the value in that
  // width would fail on it.
  h.console.write_int(-32768);
  EXPECT_EQ(h.text(23, 1, 6), "-32768");
}

TEST(WriteTest, ManyNewLinesAtOnceAsOneByOne) {
  // Full-width and narrow windows, from rows near the top and on the bottom, by counts
  // around the window's height.
  const auto fill = [](Console& c, bool full_width, int row) {
    if (full_width) {
      open_main(c);
    } else {
      open_message(c);
    }
    const Position size = full_width ? Position{23, 78} : Position{6, 38};
    for (int r = 0; r < size.row; ++r) {
      c.set_cursor(r, 0);
      // Each row gets its own letter, so a row that ends up in the wrong place shows. One column
      // is left free because filling the last cell of the bottom row would scroll the window and
      // spoil the setup.
      c.write_text(std::string(static_cast<std::size_t>(size.col - 1), static_cast<char>('a' + r)));
    }
    // Row 22 is clipped to 5 in the narrow window, so it means the bottom row in both. Column 5
    // leaves part of the line to the left of the cursor, which a new line must keep.
    c.set_cursor(std::min(row, size.row - 1), 5);
  };
  for (const bool full_width : {true, false}) {
    for (const int row : {0, 2, 22}) {
      for (const std::size_t count : {0, 1, 3, 5, 6, 7, 21, 22, 23, 24, 25, 1000000}) {
        SCOPED_TRACE(testing::Message()
                     << (full_width ? "full width" : "narrow") << ", row " << row << ", " << count);
        Harness one_by_one, at_once;
        fill(one_by_one.console, full_width, row);
        fill(at_once.console, full_width, row);
        // 100 steps stand in for any larger count: 22 moves down and 23 scrolls already empty the
        // taller window, and further new lines change nothing.
        for (std::size_t i = 0; i < std::min<std::size_t>(count, 100); ++i) {
          one_by_one.console.new_line();
        }
        at_once.console.new_lines(count);
        EXPECT_EQ(at_once.console.screen(), one_by_one.console.screen());
        EXPECT_EQ(at_once.console.get_cursor(), one_by_one.console.get_cursor());
      }
    }
  }
}

TEST(ConvertIntTest, Table) {
  struct Case {
    const char* text;
    std::optional<std::int16_t> value;
  };
  // Spaces around the number are accepted, but a tab is not, nor a plus sign or a space after the
  // minus. Leading zeros do not count towards a length limit. 65536 would become 0 if cut to 16
  // bits, and the row of twenty nines exceeds 64 bits too, so the range has to be checked without
  // relying on wraparound.
  const Case cases[] = {
      {"42", 42},
      {" 42 ", 42},
      {"-32768", -32768},
      {"32767", 32767},
      {"007", 7},
      {"-0", 0},
      {"000000000000001", 1},
      {"32768", {}},
      {"65536", {}},
      {"-32769", {}},
      {"+1", {}},
      {"1 2", {}},
      {"- 5", {}},
      {"12a", {}},
      {"", {}},
      {"   ", {}},
      {"-", {}},
      {"1\t", {}},
      {"99999999999999999999", {}},
      {"-327680", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(convert_int(c.text), c.value);
  }
}

struct EditCase {
  const char* keys;
  const char* text;  // UTF-8 of the accepted text (keys end with <Enter>)
};

TEST(LineEditorTest, KeysTable) {
  // Ctrl-Left and Ctrl-Right move by 8 and stop at the ends of the text: from 10 to 2, then to 0.
  // Ctrl-Q is a prefix that takes the next key with it. An unknown second key is swallowed, so z
  // is not inserted and Home after the prefix does not move the cursor. Tab, Ctrl-Enter, Ctrl-P
  // and Ctrl-U insert their control codes as visible glyphs. F10 accepts the line as Enter does.
  const EditCase cases[] = {
      {"abc<Enter>", "abc"},
      {"abc<F10>", "abc"},
      {"abc<Left>X<Enter>", "abXc"},
      {"abc<C-s><C-s>X<Enter>", "aXbc"},
      {"abc<Home><Right>X<Enter>", "aXbc"},
      {"abc<Home><C-d>X<Enter>", "aXbc"},
      {"abc<Right>X<Enter>", "abcX"},
      {"0123456789<C-Left>X<Enter>", "01X23456789"},
      {"0123456789<C-a><C-a>X<Enter>", "X0123456789"},
      {"0123456789<Home><C-Right>X<Enter>", "01234567X89"},
      {"0123456789<Home><C-f><C-f>X<Enter>", "0123456789X"},
      {"abc<Home>X<Enter>", "Xabc"},
      {"abc<C-q>sX<Enter>", "Xabc"},
      {"abc<C-q>SX<Enter>", "Xabc"},
      {"abc<C-q><C-s>X<Enter>", "Xabc"},
      {"abc<Home><End>X<Enter>", "abcX"},
      {"abc<Home><C-q>dX<Enter>", "abcX"},
      {"abc<Home><C-q><C-d>X<Enter>", "abcX"},
      {"abc<BS><Enter>", "ab"},
      {"<BS>a<Enter>", "a"},
      {"abc<Home><Del><Enter>", "bc"},
      {"abc<Home><C-g><Enter>", "bc"},
      {"abc<Del><Enter>", "abc"},
      {"abcd<Left><Left><C-q>y<Enter>", "ab"},
      {"abcd<Left><Left><C-q>Y<Enter>", "ab"},
      {"abcd<Left><Left><C-q><C-y><Enter>", "ab"},
      {"abcd<Left><C-q>zX<Enter>", "abcXd"},
      {"ab<C-q><Home>c<Enter>", "abc"},
      {"abcd<Left><C-y>X<Enter>", "X"},
      {"abcd<C-BS>X<Enter>", "X"},
      {"a<Tab>b<C-Enter>c<C-p>d<C-u><Enter>", "a○b◙c►d§"},
      {"a<C-z><C-c><C-b><C-e><Up><Down><PgUp><PgDn><Ins><F1><F9><F11><F12>b<Enter>", "ab"},
      {"Иван ё<Enter>", "Иван ё"},
      {"<Enter>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Harness h;
    open_main(h.console);
    h.type(c.keys);
    const auto text = h.console.read_text();
    ASSERT_TRUE(text);
    // The console returns one byte per character, so the text is converted before it is compared
    // with the UTF-8 in the table.
    EXPECT_EQ(test::utf8(*text), c.text);
    // What stands on the screen is the text, and the cursor is on the next line.
    EXPECT_EQ(h.text(1, 1, static_cast<int>(text->size())), test::utf8(*text));
    EXPECT_EQ(h.console.get_cursor(), (Position{1, 0}));
  }
}

TEST(LineEditorTest, EditingRedrawsTheRestAndBlanksTheTail) {
  Harness h;
  open_main(h.console);
  h.console.write_text("=>");
  // Home goes to where the editing began, column 2, not to the window's edge, so the prompt is
  // kept. The line shrinks from abcdef to cdef and grows to Xcdef, and the cells freed at its end
  // must be blank.
  h.type("abcdef<Home><Del><Del>X<Esc>");
  EXPECT_FALSE(h.console.read_text());
  EXPECT_EQ(h.text(1, 1, 9), "=>Xcdef  ");
  // Esc: no new line, the cursor stays where the editor had it, the last line is unchanged.
  EXPECT_EQ(h.console.get_cursor(), (Position{0, 3}));
  EXPECT_EQ(h.console.last_line(), "");
}

TEST(LineEditorTest, LimitOf127Characters) {
  Harness h;
  open_main(h.console);
  h.type(std::string(130, 'a') + "<Home>b<Enter>");
  const auto text = h.console.read_text();
  ASSERT_TRUE(text);
  // The last three a's are refused, and so is the b typed at the start: inserting into a full line
  // does not push its last character out.
  EXPECT_EQ(*text, std::string(127, 'a'));
  // 127 characters take two full rows of 78 and a bit: the accepted line ends on row 1.
  EXPECT_EQ(h.console.get_cursor(), (Position{2, 0}));
}

TEST(LineEditorTest, F8CopiesTheLastLineFromTheCursor) {
  struct Case {
    const char* last;
    const char* keys;
    const char* text;
  };
  // F8 fills in the last line from the cursor's column onwards and leaves the cursor where it was,
  // which is why Q goes in front of abcd. In these rows it acts only when the last line is longer
  // than the text being edited: abc does not replace xyz even from column 0.
  const Case cases[] = {
      {"abcd", "x<F8><Enter>", "xbcd"},           {"abcd", "<F8><Enter>", "abcd"},
      {"abcd", "xyz<Home><F8>Q<Enter>", "Qabcd"}, {"ab", "xyz<F8><Enter>", "xyz"},
      {"abc", "xyz<F8><Enter>", "xyz"},           {"abc", "xyz<Home><F8><Enter>", "xyz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Harness h;
    open_main(h.console);
    h.type(std::string(c.last) + "<Enter>" + c.keys);
    // Both lines are queued at once. This first read accepts the one that F8 recalls during the
    // second.
    ASSERT_TRUE(h.console.read_text());
    const auto text = h.console.read_text();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.text);
    EXPECT_EQ(h.console.last_line(), c.text);
  }
}

TEST(LineEditorTest, LongLineContinuesAndScrollsTheWindow) {
  Harness h;
  open_message(h.console);  // 6 rows of 38
  h.console.set_cursor(5, 30);
  h.type(std::string(20, 'q') + "<Enter>");
  ASSERT_TRUE(h.console.read_text());
  // 8 characters end row 5, the rest continue on the new bottom row after one scroll; the
  // accepting new line scrolls once more.
  EXPECT_EQ(h.text(10, 19 + 30, 8), std::string(8, 'q'));
  EXPECT_EQ(h.text(11, 19, 12), std::string(12, 'q'));
  EXPECT_EQ(h.console.get_cursor(), (Position{5, 0}));
}

// However the line came to fill the bottom-right cell, the window scrolls as the cell is
// written, and the line and the cursor move up with it.
TEST(LineEditorTest, WritingTheBottomRightCellScrollsAtOnce) {
  struct Case {
    const char* what;
    std::string keys;
    Position cursor;
  };
  // The prompt takes 4 cells and X with the 33 letters takes 34, so the line fills the 38 columns
  // exactly and its last character lands in the bottom-right cell.
  const std::string letters(33, 'q');
  // The line moves up to row 4 in each case, but the cursor depends on the editing. Appending
  // leaves it after the last character, which is the start of the new bottom row. Inserting leaves
  // it after the X, at column 5. F8 leaves it at the start of the text, at column 4.
  const Case cases[] = {
      {"appended", "X" + letters, {5, 0}},
      {"inserted", letters + "<Home>X", {4, 5}},
      {"recalled", "<F8>", {4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    open_message(h.console);            // interior 6 x 38 at screen (7, 19)
    h.type("X" + letters + "<Enter>");  // the last line, for F8
    ASSERT_TRUE(h.console.read_text());
    // Without clearing, the line accepted by the first read would still be on the screen and could
    // be mistaken for the one under test.
    h.console.clear_window();
    h.console.write_text("top");
    h.console.set_cursor(5, 0);
    h.console.write_text("=>  ");
    h.type(c.keys + "<Esc>");
    EXPECT_FALSE(h.console.read_text());
    EXPECT_EQ(h.text(7, 19, 38), std::string(38, ' '));
    EXPECT_EQ(h.text(11, 19, 38), "=>  X" + letters);
    EXPECT_EQ(h.text(12, 19, 38), std::string(38, ' '));
    EXPECT_EQ(h.console.get_cursor(), c.cursor);
  }
}

TEST(ReadTest, ReadIntAndReadChar) {
  Harness h;
  open_main(h.console);
  h.type(" 12 <Enter>abc<Enter><Esc>x<F1><Up>");
  EXPECT_EQ(h.console.read_int(), 12);
  // A line that is not a number and a line abandoned with Esc give the same empty result, but the
  // rejected line still becomes the last line.
  EXPECT_EQ(h.console.read_int(), std::nullopt);
  EXPECT_EQ(h.console.last_line(), "abc");
  EXPECT_EQ(h.console.read_int(), std::nullopt);
  EXPECT_EQ(h.console.read_char(), 'x');
  // An extended key arrives as two reads, a 0 and then its scan code, so a caller that gets 0 must
  // read once more.
  EXPECT_EQ(h.console.read_char(), 0);
  EXPECT_EQ(h.console.read_char(), scan::kF1);
  EXPECT_EQ(h.console.read_char(), 0);
  EXPECT_EQ(h.console.read_char(), scan::kUp);
  EXPECT_THROW(h.console.read_char(), ScriptExhausted);
}

TEST(ReadTest, TypeAheadHolds128Characters) {
  Harness h;
  open_main(h.console);
  h.term.set_typed_ahead(true);
  h.type(std::string(200, 'k') + "<Enter>");
  h.console.beep(5, 220);  // everything typed during the tone is queued, up to 128
  // All 201 keys were taken from the terminal, including the 73 that did not fit. They are lost
  // rather than left waiting, so the 129th read finds nothing.
  EXPECT_EQ(h.term.pending_keys(), 0u);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(h.console.read_char(), 'k');
  EXPECT_THROW(h.console.read_char(), ScriptExhausted);

  // An extended key takes two places: with one left it is dropped whole, and a character
  // after it still fits.
  Harness full;
  open_main(full.console);
  full.term.set_typed_ahead(true);
  // 127 characters leave one place free. Storing half of F1 would leave a 0 with no scan code, and
  // the next character would be read as that code.
  full.type(std::string(127, 'k') + "<F1>z");
  full.console.beep(5, 220);
  for (int i = 0; i < 127; ++i) ASSERT_EQ(full.console.read_char(), 'k');
  EXPECT_EQ(full.console.read_char(), 'z');
  EXPECT_THROW(full.console.read_char(), ScriptExhausted);
}

TEST(ToneTest, TonesAndSilence) {
  Harness h;
  open_main(h.console);
  h.console.menu_tone();
  h.console.error_tone();
  h.console.beep(100, 40);
  h.console.beep(100, 0);
  using Tone = ScriptedTerminal::Tone;
  // The two direct beep calls leave no tone in the record, and the clock check below shows that
  // they take no time either.
  EXPECT_EQ(h.term.tones(), (std::vector<Tone>{{220, 5}, {294, 70}}));
  // Each tone waited its length on the terminal's clock.
  EXPECT_EQ(h.term.now().time_since_epoch(), std::chrono::milliseconds(750));
}

TEST(FatalReportTest, ReportAtTheBottomAndExitStatus) {
  Harness h;
  open_main(h.console);
  h.type(" ");
  const int status = h.console.show_fatal_report(FatalError(1107, "bit.dat, line 3"));
  // The exit status keeps the low byte of the error number: 1107 - 4 * 256 = 83. A number below
  // 256, such as 12 further down, comes back unchanged.
  EXPECT_EQ(status, 83);
  EXPECT_EQ(h.row(22), padded("KORVAL ERROR  Module:applicants  Pos:150  "));
  EXPECT_EQ(h.row(23), padded("Message:1107 Unexpected record or compound name: bit.dat, line 3"));
  EXPECT_EQ(h.row(24), padded("Press the SPACE bar"));
  EXPECT_EQ(h.attr(23, 0), 0x07);
  EXPECT_EQ(h.attr(24, 0), 0x0F);
  // The screen scrolled up three lines: the main window's title row is gone, its frame moved.
  EXPECT_EQ(h.text(21, 0, 1), "└");
  ASSERT_EQ(h.term.left_message().size(), 3u);
  // The message handed over for after the program has left the screen is the same line without the
  // padding to the screen's width.
  EXPECT_EQ(h.term.left_message()[1],
            "Message:1107 Unexpected record or compound name: bit.dat, line 3");

  // The report also works with no window open. An unknown number gets a general text, an empty
  // detail adds no colon, and the number is padded to four places, so 12 is followed by three
  // spaces.
  Harness unknown;
  unknown.type("<F1>");
  EXPECT_EQ(unknown.console.show_fatal_report(FatalError(12, "")), 12);
  EXPECT_EQ(unknown.row(23), padded("Message:12   No error messages"));
}

}  // namespace
}  // namespace applicants
