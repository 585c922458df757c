// Work about to be lost in a real terminal goes to a recovery file that replaces no other:
// two programs in one directory hung up together keep both, and choice 7 with work not saved
// keeps it and says where once the terminal is given back.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/tmux_steps.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

TEST(RecoveryTogetherTmux, TwoProgramsInOneDirectoryHungUpTogetherKeepBothAndBothAreNamed) {
  ScratchDir dir;
  TmuxSession first(in(dir));
  TmuxSession second(in(dir));
  ASSERT_TRUE(first.wait_for_text(kMenuEnd)) << first.capture().dump();
  ASSERT_TRUE(second.wait_for_text(kMenuEnd)) << second.capture().dump();
  ASSERT_TRUE(type_applicant(first));
  ASSERT_TRUE(type_applicant(second));
  ASSERT_TRUE(step(second, "1\r2\r22\rСидоров\rСидор\rСидорович\rм\r502\r3\r3\r3\r",
                   "Продолжить процесс ввода данных?"));
  ASSERT_TRUE(step(second, "Н", "Не забудьте сохранить"));
  ASSERT_TRUE(step(second, " ", "3 - Выход в главное меню"));
  ASSERT_TRUE(step(second, "3\r", kMenuEnd));
  first.signal_program(SIGHUP);
  second.signal_program(SIGHUP);
  for (TmuxSession* s : {&first, &second}) {
    const auto status = s->wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 128 + SIGHUP);
    EXPECT_TRUE(status->tty_restored);
  }
  const std::string second_line = cp866::from_utf8(
      "абитурьент(22,фио(\"Сидоров\",\"Сидор\",\"Сидорович\"),\"м\",502,оцен(3,3,3))\r\n");
  const std::string a = read_file(dir.path() / "bit.dat.save");
  const std::string b = read_file(dir.path() / "bit.dat.save.1");
  EXPECT_TRUE((a == kTypedLine && b == kTypedLine + second_line) ||
              (b == kTypedLine && a == kTypedLine + second_line))
      << "bit.dat.save:\n"
      << a << "\nbit.dat.save.1:\n"
      << b;

  // The next start names each; a key closes each window.
  TmuxSession s(in(dir));
  ASSERT_TRUE(s.wait_for_text("записаны в файл bit.dat.save ")) << s.capture().dump();
  ASSERT_TRUE(step(s, " ", "записаны в файл bit.dat.save.1"));
  ASSERT_TRUE(step(s, " ", kMenuEnd));
  EXPECT_FALSE(s.capture().contains("Предупреждение")) << s.capture().dump();
  leave(s);
}

TEST(RecoveryTogetherTmux, ChoiceSevenKeepsWhatWasNotSavedAndSaysWhereAfterTheScreenIsBack) {
  ScratchDir dir;
  write_file(dir.path() / "bit.dat.save", "an earlier run's work\r\n");
  TmuxSession s(in(dir));
  ASSERT_TRUE(step(s, " ", kMenuEnd));
  ASSERT_TRUE(type_applicant(s));
  leave(s);
  EXPECT_TRUE(s.wait_for_text(kBanner)) << s.capture().dump();
  EXPECT_EQ(s.program_stderr(),
            "applicants: the unsaved applicants are in bit.dat.save.1, not in bit.dat.save\n");
  EXPECT_EQ(read_file(dir.path() / "bit.dat.save"), "an earlier run's work\r\n");
  EXPECT_EQ(read_file(dir.path() / "bit.dat.save.1"), kTypedLine);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bit.dat"));
}

}  // namespace
}  // namespace applicants::tmux
