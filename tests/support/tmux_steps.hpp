#pragma once
// Steps the real-terminal tests share: the program started in a directory a test filled,
// keys typed until a screen shows, one applicant entered and left unsaved (the work a
// recovery file is to hold), and the program ended from its main menu.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "support/file_bytes.hpp"
#include "text/cp866.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {

using test::read_file;
using test::write_file;

inline constexpr std::string_view kMenuEnd = "7 - Выход из программы";

// The line of the applicant type_applicant() enters.
inline const std::string kTypedLine = cp866::from_utf8(
    "абитурьент(21,фио(\"Петров\",\"Петр\",\"Петрович\"),\"м\",501,оцен(5,4,3))\r\n");

// `count` applicants as a data file holds them, numbered 1 to 30000 and round again.
inline std::string applicant_lines(int count) {
  const std::string head = cp866::from_utf8("абитурьент(");
  const std::string tail =
      cp866::from_utf8(",фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n");
  std::string out;
  out.reserve(static_cast<std::size_t>(count) * (head.size() + tail.size() + 7));
  for (int i = 0; i < count; ++i) out += head + std::to_string(i % 30'000 + 1) + tail;
  return out;
}

// An interactive bash as the pane's own process, the session leader of its terminal as in a
// terminal window or an ssh login, with job control, a plain prompt and no history file.
inline TmuxSession::Options shell_in(const ScratchDir& dir) {
  TmuxSession::Options options;
  options.working_dir = dir.path();
  options.launcher = false;
  options.program = "bash";
  options.args = {"--norc", "--noprofile", "-i"};
  options.env = {{"PS1", "$ "}, {"HISTFILE", "/dev/null"}};
  return options;
}

// The program through the launcher in `dir`.
inline TmuxSession::Options in(const ScratchDir& dir) {
  TmuxSession::Options options;
  options.working_dir = dir.path();
  return options;
}

// Types `keys` and waits for `next` to show.
inline ::testing::AssertionResult step(TmuxSession& s, std::string_view keys,
                                       std::string_view next) {
  s.type(keys);
  if (s.wait_for_text(next)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no \"" << next << "\" after \"" << keys << "\"\n"
                                       << s.capture().dump();
}

// Enters one applicant, kTypedLine's, from the main menu through the correction menu, and
// comes back to the main menu.
inline ::testing::AssertionResult type_applicant(TmuxSession& s) {
  const std::pair<std::string_view, std::string_view> steps[] = {
      {"1\r", "3 - Выход в главное меню"},
      {"2\r", "Введите порядковый номер абитурьента"},
      {"21\rПетров\rПетр\rПетрович\rм\r501\r5\r4\r3\r", "Продолжить процесс ввода данных?"},
      {"Н", "Не забудьте сохранить"},
      {" ", "3 - Выход в главное меню"},
      {"3\r", kMenuEnd},
  };
  for (const auto& [keys, next] : steps) {
    if (auto done = step(s, keys, next); !done) return done;
  }
  return ::testing::AssertionSuccess();
}

// Ends the program by its main menu's exit: status 0, the terminal as it was.
inline void leave(TmuxSession& s) {
  s.type("7\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(status->tty_restored);
}

}  // namespace applicants::tmux
