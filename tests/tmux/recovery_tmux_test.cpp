// What the edges of a run leave behind in a real terminal: a hang-up after typing, a
// "bit.dat" that is no regular file or cannot be read, and two programs saving one file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/tmux_steps.hpp"
#include "text/cp866.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

const std::string kOldFile = cp866::from_utf8(
    "абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n");

TEST(RecoveryTmux, AHangUpAfterTypingLeavesTheWholeBaseInARecoveryFileNamedAtTheNextStart) {
  ScratchDir dir;
  write_file(dir.path() / "bit.dat", kOldFile);
  {
    TmuxSession s(in(dir));
    ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
    ASSERT_TRUE(type_applicant(s));
    s.signal_program(SIGHUP);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 128 + SIGHUP);
    EXPECT_TRUE(status->tty_restored);
  }
  EXPECT_EQ(read_file(dir.path() / "bit.dat"), kOldFile);
  EXPECT_EQ(read_file(dir.path() / "bit.dat.save"), kOldFile + kTypedLine);

  TmuxSession s(in(dir));
  ASSERT_TRUE(s.wait_for_text("записаны в файл bit.dat.save")) << s.capture().dump();
  const Capture c = s.capture();
  EXPECT_TRUE(c.contains("Предупреждение")) << c.dump();
  EXPECT_TRUE(c.contains("в меню \"Загрузка базы\", пункт 1")) << c.dump();
  EXPECT_TRUE(c.contains("*База загружена*")) << c.dump();
  ASSERT_TRUE(step(s, " ", kMenuEnd));
  EXPECT_FALSE(s.capture().contains("Предупреждение"));
  leave(s);
}

// The connection itself drops: the program learns it from the terminal, not from a kill.
TEST(RecoveryTmux, AClosedPaneLeavesTheRecoveryFileToo) {
  ScratchDir dir;
  TmuxSession s(in(dir));
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
  ASSERT_TRUE(type_applicant(s));
  s.hang_up();
  ASSERT_TRUE(s.wait_program_gone());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bit.dat"));
  EXPECT_EQ(read_file(dir.path() / "bit.dat.save"), kTypedLine);
}

TEST(RecoveryTmux, ABitDatThatIsNoRegularFileOrCannotBeReadEndsAtOnceWithTheReason) {
  struct Case {
    const char* name;
    int (*make)(const char* path);
    const char* reason;
  };
  const Case cases[] = {
      {"pipe", [](const char* p) { return ::mkfifo(p, 0644); }, "file bit.dat: not a regular file"},
      {"link loop", [](const char* p) { return ::symlink("bit.dat", p); },
       "file bit.dat: Too many levels"},  // the report wraps the rest onto the next line
      {"unreadable",
       [](const char* p) {
         write_file(p, kOldFile);
         return ::chmod(p, 0);
       },
       "file bit.dat: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_EQ(c.make((dir.path() / "bit.dat").c_str()), 0);
    TmuxSession::Options options = in(dir);
    // Permissions stop nothing for root: there the program runs as nobody, where it can.
    if (std::string_view(c.name) == "unreadable" && ::geteuid() == 0) {
      const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                                  "--clear-groups"};
      auto check = as_nobody;
      check.insert(check.end(), {"test", "-x", options.program});
      if (run_command(check).first != 0) continue;
      std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
      options.args = {as_nobody.begin() + 1, as_nobody.end()};
      options.args.push_back(options.program);
      options.program = as_nobody.front();
    }
    TmuxSession s(options);
    ASSERT_TRUE(s.wait_for_text("Press the SPACE bar")) << s.capture().dump();
    EXPECT_TRUE(s.capture().contains("1027")) << s.capture().dump();
    EXPECT_TRUE(s.capture().contains(c.reason)) << s.capture().dump();
    s.type(" ");
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 1027 % 256);
    EXPECT_TRUE(status->tty_restored);
  }
}

// Two programs in one directory: the second save of the file asks, and "no" keeps the
// other program's save byte for byte.
TEST(RecoveryTmux, ASaveOverAnotherProgramsSaveAsksAndNoKeepsIt) {
  ScratchDir dir;
  write_file(dir.path() / "bit.dat", kOldFile);
  TmuxSession first(in(dir));
  TmuxSession second(in(dir));
  ASSERT_TRUE(first.wait_for_text(kMenuEnd)) << first.capture().dump();
  ASSERT_TRUE(second.wait_for_text(kMenuEnd)) << second.capture().dump();
  type_applicant(second);
  ASSERT_TRUE(step(second, "5\r2\r", "ОПЕРАЦИЯ ВЫПОЛНЕНА"));
  ASSERT_TRUE(step(second, " ", kMenuEnd));
  const std::string theirs = read_file(dir.path() / "bit.dat");
  EXPECT_EQ(theirs, kOldFile + kTypedLine);

  ASSERT_TRUE(step(first, "5\r2\r", "Записать базу поверх него?"));
  EXPECT_TRUE(first.capture().contains("Файл bit.dat")) << first.capture().dump();
  EXPECT_TRUE(first.capture().contains("[Д]а/[Н]ет")) << first.capture().dump();
  ASSERT_TRUE(step(first, "Н", kMenuEnd));
  EXPECT_FALSE(first.capture().contains("ОПЕРАЦИЯ ВЫПОЛНЕНА"));
  EXPECT_EQ(read_file(dir.path() / "bit.dat"), theirs);
  leave(first);
  leave(second);
}

}  // namespace
}  // namespace applicants::tmux
