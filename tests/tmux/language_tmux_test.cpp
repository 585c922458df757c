// The full-screen program in a Russian locale: its words are its own, so every screen is the
// one it shows in the C locale, the system's reason in a save's error window included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tmux_steps.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

TEST(LanguageTmux, TheScreensAreTheSameWhateverLanguageTheLocaleNames) {
  std::vector<std::string> screens;
  for (const char* language : {"C", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(language);
    ScratchDir dir;
    TmuxSession::Options options = in(dir);
    options.env = {{"LANG", language},
                   {"LC_ALL", ""},
                   {"LC_MESSAGES", ""},
                   {"APPLICANTS_LOCALEDIR", APPLICANTS_TEST_LOCALEDIR}};
    TmuxSession s(options);
    ASSERT_TRUE(s.wait_for_no_text("Нет базы на диске")) << s.capture().dump();
    ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
    // A save into a directory that is not there: the window gives the system's reason.
    ASSERT_TRUE(step(s, "5\r1\r", "Введите имя файла : "));
    ASSERT_TRUE(step(s, "нет/данные.dat\r", "Ошибка 1027"));
    screens.push_back(s.capture().dump());
    s.type(" ");
    ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
    leave(s);
  }
  ASSERT_EQ(screens.size(), 2U);
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_NE(screens[0].find("No such file or directory"), std::string::npos) << screens[0];
}

}  // namespace
}  // namespace applicants::tmux
