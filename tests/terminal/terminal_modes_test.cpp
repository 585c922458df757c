/*
 * Checks the escape sequences that enter_modes(), leave_modes() and resize_request() return, as
 * plain strings with no terminal opened.
 */
#include "terminal/terminal_modes.hpp"

#include <string_view>

#include <gtest/gtest.h>

namespace applicants {
namespace {

TEST(TerminalModes, EnteringSetsEachModeAndLeavingUndoesThemInTheReverseOrder) {
  struct Mode {
    const char* name;
    std::string_view set, undo;
  };
  // In the order of entering.
  const Mode modes[] = {
      {"alternate screen", "\x1b[?1049h", "\x1b[?1049l"},
      {"hidden cursor", "\x1b[?25l", "\x1b[?25h"},
      {"no autowrap", "\x1b[?7l", "\x1b[?7h"},
      {"bracketed paste", "\x1b[?2004h", "\x1b[?2004l"},
      {"kitty keyboard", "\x1b[>1u", "\x1b[<u"},
      {"modifyOtherKeys", "\x1b[>4;1m", "\x1b[>4;0m"},
  };
  constexpr auto kNone = std::string_view::npos;
  const std::string_view enter = enter_modes(), leave = leave_modes();
  // Both bounds start at the widest: a first set sequence may stand at position 0, and any undo
  // found lies below leave.size(). Each mode then narrows them.
  std::size_t previous_set = 0, previous_undo = leave.size();
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    const std::size_t set = enter.find(m.set), undo = leave.find(m.undo);
    ASSERT_NE(set, kNone);
    ASSERT_NE(undo, kNone);
    EXPECT_GE(set, previous_set);
    EXPECT_LT(undo, previous_undo);
    // An undo sent on entering could switch a mode straight off again, and a set sent on leaving
    // could outlast the program.
    EXPECT_EQ(enter.find(m.undo), kNone);
    EXPECT_EQ(leave.find(m.set), kNone);
    previous_set = set;
    previous_undo = undo;
  }
}

TEST(TerminalModes, AResizeRequestGivesRowsThenColumns) {
  EXPECT_EQ(resize_request(25, 80), "\x1b[8;25;80t");
  EXPECT_EQ(resize_request(24, 132), "\x1b[8;24;132t");
}

}  // namespace
}  // namespace applicants
