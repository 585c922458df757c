/*
 * Feeds keys to a LineEditor one at a time and checks the text, cursor, status and result they
 * leave. Except in the last test, the inputs are tables of rows that go through check(): editing()
 * brings a new editor to the starting state, parse_keys() turns the row's key notation into Key
 * values, and the outcome is compared with the row. Each row has its own editor, so no row depends
 * on the one before it. The last test drives an editor by hand because start() acts on an editor
 * already in use.
 */
#include "console/line_editor.hpp"

#include <gtest/gtest.h>

#include "support/scripted_terminal.hpp"

namespace applicants {
namespace {

using Status = LineEditor::Status;

// An editor holding `text` (printable characters) with the cursor at `cursor`, reached by
// typing the text and moving back.
LineEditor editing(const std::string& text, std::size_t cursor, const std::string& last) {
  LineEditor editor(last);
  // A character key carries its byte and a zero; an extended key carries a zero and its scan code.
  // The cast keeps bytes above 0x7F from turning negative where char is signed.
  for (const char c : text) editor.feed(Key{static_cast<std::uint8_t>(c), 0});
  // Typing leaves the cursor at the end, so Home brings it to 0 and each Right adds one: "abc"
  // with cursor 2 is a, b, c, Home, Right, Right.
  editor.feed(Key{0, scan::kHome});
  for (std::size_t i = 0; i < cursor; ++i) editor.feed(Key{0, scan::kRight});
  return editor;
}

struct Case {
  std::string text;
  std::size_t cursor;
  std::string keys;  // the notation of ScriptedTerminal
  std::string want_text;
  std::size_t want_cursor;
  // Rows are filled by position, so a row that gives `last` has to spell out the status as well.
  Status want_status = Status::kEditing;
  std::string last = {};  // the last line, for F8
};

void check(const Case& c) {
  SCOPED_TRACE("\"" + c.text + "\" at " + std::to_string(c.cursor) + ", last \"" + c.last +
               "\": " + c.keys);
  LineEditor editor = editing(c.text, c.cursor, c.last);
  // Checks the starting state before the keys under test. A failed ASSERT leaves only check(), and
  // the table goes on with its next row.
  ASSERT_EQ(editor.text(), c.text);
  ASSERT_EQ(editor.cursor(), c.cursor);
  for (const Key key : parse_keys(c.keys)) editor.feed(key);
  EXPECT_EQ(editor.text(), c.want_text);
  EXPECT_EQ(editor.cursor(), c.want_cursor);
  EXPECT_EQ(editor.status(), c.want_status);
  // A result exists only for an accepted line; a line still being edited and a cancelled one both
  // give nullopt.
  if (c.want_status == Status::kAccepted) {
    EXPECT_EQ(editor.result(), c.want_text);
  } else {
    EXPECT_EQ(editor.result(), std::nullopt);
  }
}

TEST(LineEditor, Moves) {
  const std::string digits = "0123456789";
  // The Ctrl moves go eight columns and stop at the ends of the text: 10 to 2, 5 to 0, and 5 to 10
  // in a line of ten. The second key of a Ctrl-Q pair counts the same in lower case, upper case or
  // with Ctrl.
  const Case cases[] = {
      {"abc", 3, "<Left>", "abc", 2},        {"abc", 0, "<Left>", "abc", 0},
      {"abc", 1, "<C-s>", "abc", 0},         {"abc", 2, "<Right>", "abc", 3},
      {"abc", 3, "<Right>", "abc", 3},       {"abc", 1, "<C-d>", "abc", 2},
      {digits, 10, "<C-Left>", digits, 2},   {digits, 5, "<C-Left>", digits, 0},
      {digits, 10, "<C-a><C-a>", digits, 0}, {digits, 0, "<C-Right>", digits, 8},
      {digits, 5, "<C-f>", digits, 10},      {"abc", 2, "<Home>", "abc", 0},
      {"abc", 1, "<End>", "abc", 3},         {"abc", 2, "<C-q>s", "abc", 0},
      {"abc", 2, "<C-q>S", "abc", 0},        {"abc", 2, "<C-q><C-s>", "abc", 0},
      {"abc", 0, "<C-q>d", "abc", 3},        {"abc", 0, "<C-q>D", "abc", 3},
      {"abc", 0, "<C-q><C-d>", "abc", 3},
  };
  for (const auto& c : cases) check(c);
}

TEST(LineEditor, Deletes) {
  // Ctrl-Q Y cuts from the cursor on, so "abcd" at 2 keeps "ab", while Ctrl-Y alone empties the
  // whole line.
  const Case cases[] = {
      {"abc", 2, "<BS>", "ac", 1},    {"abc", 0, "<BS>", "abc", 0},
      {"abc", 1, "<Del>", "ac", 1},   {"abc", 1, "<C-g>", "ac", 1},
      {"abc", 3, "<Del>", "abc", 3},  {"abcd", 2, "<C-q>y", "ab", 2},
      {"abcd", 2, "<C-q>Y", "ab", 2}, {"abcd", 2, "<C-q><C-y>", "ab", 2},
      {"abcd", 2, "<C-y>", "", 0},    {"abcd", 4, "<C-BS>", "", 0},
  };
  for (const auto& c : cases) check(c);
}

TEST(LineEditor, Inserts) {
  // 127 characters is the most a line holds; a further one is dropped without moving the cursor,
  // be it printable or a control character.
  const std::string full(127, 'a');
  // The cursor counts CP866 bytes, one per letter. The expected "a\xFF" and "b" are separate
  // literals because a hex escape would take the b as another digit.
  const Case cases[] = {
      {"abc", 1, "X", "aXbc", 2},
      {"", 0, "Ж ё!", "\x86 \xF1!", 4},
      {"ab", 1, "<xff>",
       "a\xFF"
       "b",
       2},
      // Only these control keys type their character.
      {"", 0, "<Tab><C-Enter><C-p><C-u>", "\t\n\x10\x15", 4},
      {"ab", 1, "<C-z><C-c><C-b><C-e><C-x><Up><Down><PgUp><PgDn><Ins><F1><F9><F12>", "ab", 1},
      {full, 127, "x", full, 127},
      {full, 0, "<Tab>", full, 0},
  };
  for (const auto& c : cases) check(c);
}

TEST(LineEditor, CtrlQPairs) {
  // Esc and F10 end the line on their own, but as second keys they are swallowed and the status
  // stays kEditing.
  const Case cases[] = {
      // Any second key ends the pair; one that means nothing is not typed either.
      {"abcd", 3, "<C-q>zX", "abcXd", 4},
      {"ab", 2, "<C-q>3", "ab", 2},
      {"ab", 2, "<C-q><C-q>c", "abc", 3},
      {"ab", 2, "<C-q><Esc>", "ab", 2},
      // An extended key ends the pair unanswered: neither its action nor its scan code.
      {"ab", 2, "<C-q><Home>c", "abc", 3},
      {"ab", 2, "<C-q><F10>", "ab", 2},
  };
  for (const auto& c : cases) check(c);
}

TEST(LineEditor, F8RecallsALongerLastLineFromTheCursor) {
  // The last line must be longer than the present text. Its part from the cursor on then replaces
  // the rest, and the cursor stays: "xyz" at 1 with "abcdef" keeps x and takes "bcdef".
  const Case cases[] = {
      {"x", 1, "<F8>", "xbcd", 1, Status::kEditing, "abcd"},
      {"", 0, "<F8>", "abcd", 0, Status::kEditing, "abcd"},
      {"xyz", 0, "<F8>", "abcd", 0, Status::kEditing, "abcd"},
      {"xyz", 1, "<F8>", "xbcdef", 1, Status::kEditing, "abcdef"},
      {"xyz", 3, "<F8>", "xyz", 3, Status::kEditing, "ab"},
      {"xyz", 0, "<F8>", "xyz", 0, Status::kEditing, "abc"},
      {"", 0, "<F8>", "", 0},
  };
  for (const auto& c : cases) check(c);
}

TEST(LineEditor, AcceptAndCancel) {
  // Accepting moves the cursor to the end, here from 1 to 3; cancelling leaves it. An accepted
  // empty line is an empty result, not a missing one.
  const Case cases[] = {
      {"abc", 1, "<Enter>", "abc", 3, Status::kAccepted},
      {"abc", 1, "<F10>", "abc", 3, Status::kAccepted},
      {"", 0, "<Enter>", "", 0, Status::kAccepted},
      {"abc", 1, "<Esc>", "abc", 1, Status::kCancelled},
      // Keys after the line is done change nothing.
      {"abc", 1, "<Enter>X<Esc>", "abc", 3, Status::kAccepted},
      {"abc", 1, "<Esc>X<Enter>", "abc", 1, Status::kCancelled},
  };
  for (const auto& c : cases) check(c);
}

TEST(LineEditor, StartBeginsAnEmptyLine) {
  LineEditor editor("old");
  editor.feed(Key{'a', 0});
  editor.feed(Key{0x11, 0});  // Ctrl-Q waiting for its second key
  editor.start("new!");
  EXPECT_EQ(editor.text(), "");
  EXPECT_EQ(editor.cursor(), 0u);
  EXPECT_EQ(editor.status(), Status::kEditing);
  // Had the waiting Ctrl-Q outlived start(), s would have been a move and F8 would have given
  // "new!". Typed as a letter it puts the cursor at 1, and F8 adds "ew!".
  for (const Key key : parse_keys("s<F8>")) editor.feed(key);
  EXPECT_EQ(editor.text(), "sew!");
}

}  // namespace
}  // namespace applicants
