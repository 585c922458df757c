// Where the recovery file goes when its name is not free: a link planted there is left
// alone, and the work is found under another name, said on standard error and at the next
// start.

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

// Ends the program with SIGTERM, as a logout does; its standard error.
std::string terminated(TmuxSession& s) {
  s.signal_program(SIGTERM);
  const auto status = s.wait_exit();
  EXPECT_TRUE(status.has_value());
  if (status) {
    EXPECT_EQ(status->code, 128 + SIGTERM);
    EXPECT_TRUE(status->tty_restored);
  }
  return s.program_stderr();
}

TEST(RecoveryNamesTmux, ALinkPlantedAsTheRecoveryFileIsLeftAloneAndTheWorkGoesBesideIt) {
  ScratchDir dir;
  const auto victim = dir.path() / "victim";
  std::ofstream(victim) << "someone's file\n";
  std::filesystem::create_symlink("victim", dir.path() / "bit.dat.save");
  TmuxSession::Options options;
  options.working_dir = dir.path();
  {
    TmuxSession s(options);
    ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
    ASSERT_TRUE(type_applicant(s));
    EXPECT_EQ(terminated(s),
              "applicants: the unsaved applicants are in bit.dat.save.1, not in bit.dat.save\n");
  }
  EXPECT_EQ(read_file(victim), "someone's file\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "bit.dat.save"));
  EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "bit.dat.save"), "victim");
  EXPECT_EQ(read_file(dir.path() / "bit.dat.save.1"), kTypedLine);

  // The next start names the file the work is in, and not the link.
  TmuxSession s(options);
  ASSERT_TRUE(s.wait_for_text("записаны в файл bit.dat.save.1")) << s.capture().dump();
  ASSERT_TRUE(step(s, " ", kMenuEnd));
  EXPECT_FALSE(s.capture().contains("Предупреждение")) << s.capture().dump();
  s.type("7\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

// Root may write anywhere: the directory that cannot be written is shown by running the
// program as nobody, where the system lets us.
TEST(RecoveryNamesTmux, WhereTheDirectoryCannotBeWrittenTheWorkGoesToTheHomeDirectory) {
  ScratchDir dir;
  const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                              "--clear-groups"};
  TmuxSession::Options options;
  options.working_dir = dir.path() / "here";
  std::filesystem::create_directory(options.working_dir);
  const auto home = dir.path() / "home";
  std::filesystem::create_directory(home);
  if (::geteuid() == 0) {
    auto check = as_nobody;
    check.insert(check.end(), {"test", "-x", options.program});
    if (run_command(check).first != 0) GTEST_SKIP() << "setpriv cannot run the program";
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    options.args = {as_nobody.begin() + 1, as_nobody.end()};
    options.args.push_back(options.program);
    options.program = as_nobody.front();
  }
  // Not writable, but for root.
  std::filesystem::permissions(
      options.working_dir,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
          std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
          std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  if (::geteuid() != 0 && ::access(options.working_dir.c_str(), W_OK) == 0) {
    GTEST_SKIP() << "the directory stays writable";
  }
  options.env.push_back({"HOME", home.string()});
  {
    TmuxSession s(options);
    ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
    ASSERT_TRUE(type_applicant(s));
    EXPECT_EQ(terminated(s), "applicants: the unsaved applicants are in " + home.string() +
                                 "/bit.dat.save, not in bit.dat.save\n");
  }
  EXPECT_EQ(read_file(home / "bit.dat.save"), kTypedLine);
  EXPECT_TRUE(std::filesystem::is_empty(options.working_dir));
  std::filesystem::permissions(options.working_dir, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace applicants::tmux
