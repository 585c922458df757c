// How the program ends on a real terminal when something outside ends it: the window closed
// under a shell that started it, end signals that come twice while the recovery files are
// written, end signals ignored from the start, and a terminal that cannot be set up.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/tmux_steps.hpp"
#include "text/cp866.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

// Long enough for a base of a million records to load, and to be written, in a sanitizer
// build on a loaded machine.
constexpr std::chrono::milliseconds kLongTimeout = 120s;

// The records of a data file: its CR LF line ends.
std::size_t records_in(const std::string& bytes) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2)) {
    ++count;
  }
  return count;
}

// A recovery file compared with the base it must hold, told as counts: a million records
// do not belong in a failure message.
::testing::AssertionResult holds_the_whole_base(const std::filesystem::path& file,
                                                const std::string& base) {
  if (!std::filesystem::exists(file)) return ::testing::AssertionFailure() << "no " << file;
  const std::string got = read_file(file);
  if (got == base) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << file << " holds " << records_in(got) << " records in " << got.size() << " bytes, not "
         << records_in(base) << " in " << base.size();
}

// Types a command line into the shell and waits for a line of its output that `pattern`
// (a regular expression with one group) matches; the group, or nullopt on timeout. The
// pattern must not match the command line itself.
std::optional<std::string> shell_output(TmuxSession& s, const std::string& command,
                                        const std::string& pattern,
                                        std::chrono::milliseconds timeout = kDefaultTimeout) {
  s.type(command + "\r");
  const std::regex re(pattern);
  std::optional<std::string> found;
  s.wait_until(
      [&](const Capture& screen) {
        for (int row = 0; row < screen.rows(); ++row) {
          const std::string line = screen.line(row);
          std::smatch m;
          if (std::regex_search(line, m, re)) found = m[1].str();
        }
        return found.has_value();
      },
      timeout);
  return found;
}

// The program started from the shell as an operator starts it, a job in the foreground; it
// leaves its process id where program_pid() finds it.
::testing::AssertionResult start_from_shell(TmuxSession& s) {
  if (!s.wait_for_text("$")) return ::testing::AssertionFailure() << "no prompt";
  s.type("sh -c 'echo $$ >\"$1\"; exec \"$0\"' '" + std::string(APPLICANTS_BINARY) + "' '" +
         s.pid_file().string() + "'\r");
  if (s.wait_for_text(kMenuEnd, kLongTimeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no main menu\n" << s.capture().dump();
}

// The exit status of the shell's last job.
std::optional<int> last_status(TmuxSession& s) {
  const auto status = shell_output(s, "echo \"status-$?-end\"", "status-([0-9]+)-end");
  if (!status) return std::nullopt;
  return std::stoi(*status);
}

bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!stat || !std::getline(stat, text)) return false;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Closing the window hangs up the terminal: the kernel's SIGHUP goes to the shell, which
// sends its own to the job, within a fraction of a millisecond of the first the program
// sees (the terminal's end, or the kernel's). The second may not cut the recovery write.
TEST(EndingTmux, AWindowClosedUnderTheProgramStartedFromAShellLeavesEveryRecord) {
  struct Case {
    const char* name;
    void (*close)(const TmuxSession&);
  };
  const Case cases[] = {
      {"the pane killed", [](const TmuxSession& s) { s.hang_up(); }},
      {"the terminal emulator gone", [](const TmuxSession& s) { s.kill_server(); }},
  };
  const std::string old_base = applicant_lines(20'000);  // a write of some milliseconds
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.path() / "bit.dat", old_base);
    TmuxSession s(shell_in(dir));
    ASSERT_TRUE(start_from_shell(s));
    ASSERT_TRUE(type_applicant(s));
    c.close(s);
    ASSERT_TRUE(s.wait_program_gone(kLongTimeout));
    EXPECT_EQ(read_file(dir.path() / "bit.dat"), old_base);
    EXPECT_TRUE(holds_the_whole_base(dir.path() / "bit.dat.save", old_base + kTypedLine));
  }
}

// A base of a million records changed and not saved; two end signals, the second while the
// recovery file is being written. Keys typed meanwhile are for the program, which no longer
// reads: they are dropped, not run by the shell after it.
TEST(EndingTmux, ASecondEndSignalWhileAMillionRecordsAreWrittenLeavesTheWholeRecoveryFile) {
  struct Case {
    const char* name;
    int first, second;
    std::chrono::milliseconds apart;
    std::vector<int> statuses;  // the exit status: 128 + the signal the program saw first
  };
  const Case cases[] = {
      {"two terminations 1 ms apart", SIGTERM, SIGTERM, 1ms, {128 + SIGTERM}},
      // Sent at once, both may be pending before the program runs, and the kernel hands
      // over the lower number first.
      {"a termination and a hang-up, as a logout",
       SIGTERM,
       SIGHUP,
       0ms,
       {128 + SIGTERM, 128 + SIGHUP}},
      {"two hang-ups", SIGHUP, SIGHUP, 0ms, {128 + SIGHUP}},
  };
  // So large that keys typed after the signals come while the recovery file is written.
  const std::string old_base = applicant_lines(1'000'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.path() / "bit.dat", old_base);
    TmuxSession s(shell_in(dir));
    ASSERT_TRUE(start_from_shell(s));
    ASSERT_TRUE(type_applicant(s));
    const pid_t pid = s.program_pid();
    ASSERT_GT(pid, 0);
    ::kill(pid, c.first);
    std::this_thread::sleep_for(c.apart);
    ::kill(pid, c.second);
    s.type("echo leaked-$((6*7))\r");
    // Typed before the program gave the terminal back, or the flush is not put to the test.
    EXPECT_TRUE(running(pid));
    ASSERT_TRUE(s.wait_program_gone(kLongTimeout));
    const std::optional<int> status = last_status(s);
    ASSERT_TRUE(status.has_value()) << s.capture().dump();
    EXPECT_TRUE(std::count(c.statuses.begin(), c.statuses.end(), *status) == 1)
        << "exit status " << *status;
    EXPECT_FALSE(s.capture().contains("leaked-42")) << s.capture().dump();
    EXPECT_TRUE(holds_the_whole_base(dir.path() / "bit.dat.save", old_base + kTypedLine));
  }
}

// The session leader's end after a hang-up sends the program's group a hang-up and then a
// continue, which comes while the program ends; a leak check at exit (the sanitizer build's)
// stops the program to look at it. Continues sent all the while the program ends keep it
// from neither ending nor saying how.
TEST(EndingTmux, ContinuesWhileTheProgramEndsKeepItFromNeitherEndingNorItsStatus) {
  TmuxSession s;
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
  ASSERT_TRUE(type_applicant(s));
  const pid_t pid = s.program_pid();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGHUP);
  const auto end = std::chrono::steady_clock::now() + kLongTimeout;
  while (running(pid) && std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 100; ++i) ::kill(pid, SIGCONT);
  }
  const auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value()) << "the program still runs";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 128 + SIGHUP);
  EXPECT_TRUE(status->tty_restored);
  EXPECT_EQ(read_file(s.working_dir() / "bit.dat.save"), kTypedLine);
}

// The program started by sh after `setup`, through the launcher, which records how it ends.
TmuxSession::Options under_shell(const std::string& setup) {
  TmuxSession::Options options;
  options.program = "/bin/sh";
  options.args = {"-c", setup + "; exec \"$0\"", APPLICANTS_BINARY};
  return options;
}

TEST(EndingTmux, AnEndSignalIgnoredFromTheStartStaysIgnored) {
  struct Case {
    const char* name;
    std::string setup;
    std::vector<int> signals;
  };
  const Case cases[] = {
      {"trap ''", "trap '' HUP INT QUIT TERM", {SIGHUP, SIGINT, SIGQUIT, SIGTERM}},
      {"nohup", "exec nohup \"$0\"", {SIGHUP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession s(under_shell(c.setup));
    ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
    for (const int sig : c.signals) s.signal_program(sig);
    // Still there, and still at the menu's command: the next choice works as ever.
    s.type("0\r");
    ASSERT_TRUE(s.wait_for_text("О системе")) << s.capture().dump();
    s.type(" ");
    ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
    leave(s);
  }
}

// Too few descriptors for the terminal: standard input, output and error take three, the
// terminal the fourth, and the pipe that wakes the key wait finds no room. (With three, the
// program's libraries cannot even be loaded.) The line on standard error says what could not
// be done and why, in words.
TEST(EndingTmux, ATerminalThatCannotBeSetUpSaysWhatFailedInPlainWords) {
#ifdef APPLICANTS_SANITIZED
  GTEST_SKIP() << "the sanitizers' own checks need descriptors the limit leaves none of";
#endif
  TmuxSession s(under_shell("ulimit -n 4"));
  const auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 1);
  EXPECT_TRUE(status->tty_restored);
  EXPECT_EQ(s.program_stderr(),
            "applicants: the terminal cannot be set up: no pipe can be made for the key wait: Too "
            "many open files (at most 4 files may be open at once; see ulimit -n)\n");
}

}  // namespace
}  // namespace applicants::tmux
