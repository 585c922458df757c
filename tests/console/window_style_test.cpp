// Each kind of window as the program opens it: on the operator's screen its frame, its
// interior and nothing outside it take the attributes and the place of its kind.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/message_windows.hpp"
#include "support/harness.hpp"
#include "support/program_calls.hpp"

namespace applicants {
namespace {

struct Seen {
  Rect rect;
  std::uint8_t frame, screen;
};

// The corners of `rect` in its frame's attribute, a cell just inside it in the interior's,
// and the cells just outside it left as they were under the window.
void expect_window(const test::Harness& h, const Seen& w, std::uint8_t under) {
  const int bottom = w.rect.row + w.rect.height - 1;
  const int right = w.rect.col + w.rect.width - 1;
  for (const auto& [r, c] : {std::pair{w.rect.row, w.rect.col}, std::pair{w.rect.row, right},
                             std::pair{bottom, w.rect.col}, std::pair{bottom, right}}) {
    EXPECT_EQ(h.attr(r, c), w.frame) << r << "," << c;
  }
  EXPECT_EQ(h.attr(w.rect.row + 1, w.rect.col + 1), w.screen);
  EXPECT_EQ(h.attr(bottom - 1, right - 1), w.screen);
  if (w.rect.row > 0) {
    EXPECT_EQ(h.attr(w.rect.row - 1, w.rect.col), under);
  }
  if (w.rect.col > 0) {
    EXPECT_EQ(h.attr(w.rect.row, w.rect.col - 1), under);
  }
  if (right < 79) {
    EXPECT_EQ(h.attr(bottom, right + 1), under);
  }
}

TEST(WindowStyle, EachKindOfWindowShowsInItsColoursAndPlace) {
  constexpr std::uint8_t kMainScreen = 0x1A;
  struct Case {
    const char* name;
    std::string keys;  // typed at the main menu
    Seen seen;
    std::uint8_t under = kMainScreen;
  };
  const Case cases[] = {
      {"about", "0<Enter>", {kFullScreen, 0x1E, 0x1B}},
      {"maintenance", "1<Enter>", {kFullScreen, 0x30, 0x1A}},
      {"deletion", "2<Enter>", {kFullScreen, 0x6B, 0x30}},
      {"view menu", "3<Enter>", {kFullScreen, 0x1A, 0x1E}},
      {"table", "3<Enter>1<Enter>", {kFullScreen, 0x1A, 0x1F}},
      {"load dialogue", "4<Enter>", {kDialogRect, 0x78, 0x3E}},
      {"save dialogue", "5<Enter>", {kDialogRect, 0x78, 0x3E}},
      {"input error", "9<Enter>", {kMessageRect, 0x4F, 0x4A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Harness h;
    h.console.open_window({1, colours::kMain, "", kFullScreen});
    h.type(c.keys);
    ASSERT_FALSE(h.run([&] { test::main_menu(h.console, h.bases); }));
    expect_window(h, c.seen, c.under);
  }
}

TEST(WindowStyle, MessageWindowsShowInTheirColoursOverWhateverIsUnder) {
  struct Case {
    const char* name;
    std::function<void(Console&)> show;
    Seen seen;
  };
  const Case cases[] = {
      {"done", [](Console& c) { report_done(c); }, {kMessageRect, 0x5A, 0x1B}},
      {"error", [](Console& c) { report_error(c); }, {kMessageRect, 0x4F, 0x4A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Harness h;
    h.console.open_window({1, colours::kTable, "", kFullScreen});
    ASSERT_FALSE(h.run([&] { c.show(h.console); }));
    expect_window(h, c.seen, 0x1F);
  }
}

}  // namespace
}  // namespace applicants
