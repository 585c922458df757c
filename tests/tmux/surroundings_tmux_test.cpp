// What the program's surroundings may do to it on a real terminal: stray signals, a file-size
// limit, a dumb or unnamed terminal. Each ends with the terminal as the program found it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "text/cp866.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

constexpr std::string_view kTitle = "СПИСОК АБИТУРЬЕНТОВ";
constexpr std::string_view kMenuEnd = "7 - Выход из программы";

// The program started by sh after `setup` (a ulimit, a trap), so that it inherits them.
TmuxSession::Options under_shell(const std::string& setup) {
  TmuxSession::Options options;
  options.program = "/bin/sh";
  options.args = {"-c", setup + "; exec \"$0\"", APPLICANTS_BINARY};
  return options;
}

void expect_terminal_given_back(const TmuxSession& s, const ExitStatus& status) {
  EXPECT_TRUE(status.tty_restored);
  EXPECT_TRUE(s.wait_for_text(kBanner)) << s.capture().dump();
  EXPECT_FALSE(s.capture().contains(kTitle)) << s.capture().dump();
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "0");
  EXPECT_EQ(s.pane_format("#{cursor_flag}"), "1");
  EXPECT_EQ(s.pane_format("#{wrap_flag}"), "1");
}

void expect_seven_ends_it(TmuxSession& s) {
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
  s.type("7\r");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  expect_terminal_given_back(s, *status);
}

struct FatalSignalCase {
  const char* name;
  int (*sig)();  // SIGRTMIN is known only at run time
  friend void PrintTo(const FatalSignalCase& c, std::ostream* os) { *os << c.name; }
};

class FatalSignal : public ::testing::TestWithParam<FatalSignalCase> {};

// A stray signal that would end the process asks the program to end, as a termination does.
TEST_P(FatalSignal, GivesTheTerminalBackAndEndsTheProgramAsAnEndRequest) {
  TmuxSession s;
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
  ASSERT_EQ(s.pane_format("#{alternate_on}"), "1");
  const int sig = GetParam().sig();
  s.signal_program(sig);
  const auto status = s.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 128 + sig);
  expect_terminal_given_back(s, *status);
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         ::testing::Values(FatalSignalCase{"User1", [] { return SIGUSR1; }},
                                           FatalSignalCase{"BrokenPipe", [] { return SIGPIPE; }},
                                           FatalSignalCase{"RealTime",
                                                           [] { return SIGRTMIN + 1; }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SurroundingsTmux, ASignalIgnoredFromTheStartStaysIgnored) {
  // SIGABRT stands for the crash signals, which are caught even where ignored.
  TmuxSession s(under_shell("trap '' USR1 ABRT"));
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
  s.signal_program(SIGUSR1);
  s.signal_program(SIGABRT);
  expect_seven_ends_it(s);
}

std::string many_applicants(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    out += cp866::from_utf8("абитурьент(" + std::to_string(i) +
                            ",фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n");
  }
  return out;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SurroundingsTmux, ASaveOverTheFileSizeLimitFailsAsAFullDiskDoes) {
  ScratchDir dir;
  const std::string base = many_applicants(400);  // about 25 KB
  {
    std::ofstream out(dir.path() / "bit.dat", std::ios::binary);
    out << base;
  }
  // At most 8 KB (dash counts blocks of 512 bytes, bash of 1024).
  TmuxSession::Options options = under_shell("ulimit -f 8");
  options.working_dir = dir.path();
  TmuxSession s(options);
  ASSERT_TRUE(s.wait_for_text("*База загружена*")) << s.capture().dump();
  s.type("5\r");
  ASSERT_TRUE(s.wait_for_text("2 - Сохранить основную базу в файле bit.dat")) << s.capture().dump();
  s.type("2\r");
  ASSERT_TRUE(s.wait_for_text("Ошибка 2001: File too large")) << s.capture().dump();
  EXPECT_TRUE(s.capture().contains("ОШИБКА"));
  s.type(" ");
  ASSERT_TRUE(s.wait_for_no_text("File too large")) << s.capture().dump();
  EXPECT_EQ(read_file(dir.path() / "bit.dat"), base);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  expect_seven_ends_it(s);
}

TEST(SurroundingsTmux, WithoutTermTheProgramRunsAsEver) {
  TmuxSession::Options options;
  options.term.clear();
  options.colorterm.reset();
  TmuxSession s(options);
  expect_seven_ends_it(s);
}

// The built program with TERM=dumb on a new pseudo-terminal that is its controlling
// terminal, its standard error a pipe: how it ended, the bytes it sent to the terminal, what
// it wrote on standard error and whether the terminal's modes stayed as they were.
struct DumbRun {
  int wait_status = -1;
  std::string to_terminal;
  std::string err;
  bool modes_kept = false;
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads `fd` until its end, or until `until` shows in what was read; false on timeout.
bool read_fd(int fd, std::string& out, std::string_view until = {}) {
  const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
  for (;;) {
    if (!until.empty() && out.find(until) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return until.empty();
    }
  }
}

DumbRun run_on_dumb_terminal() {
  DumbRun run;
  const ScratchDir home;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
  const std::string name = ::ptsname(master);
  const int slave = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios before{};
  int err_pipe[2];
  if (slave < 0 || ::tcgetattr(slave, &before) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
    return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int tty = ::open(name.c_str(), O_RDWR);  // a session leader's first terminal: its own
    ::dup2(tty, STDIN_FILENO);
    ::dup2(tty, STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::setenv("TERM", "dumb", 1);
    ::setenv("HOME", home.path().c_str(), 1);
    ::execl(APPLICANTS_BINARY, APPLICANTS_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  if (!read_fd(err_pipe[0], run.err)) ::kill(child, SIGKILL);  // it did not refuse
  ::waitpid(child, &run.wait_status, 0);
  // Whatever the program sent comes out of the master before a marker written after it.
  constexpr std::string_view kMarker = "[all sent]";
  [[maybe_unused]] const ssize_t n = ::write(slave, kMarker.data(), kMarker.size());
  if (read_fd(master, run.to_terminal, kMarker)) {
    run.to_terminal.erase(run.to_terminal.find(kMarker));
  } else {
    run.to_terminal += "[no marker]";
  }
  termios after{};
  run.modes_kept = ::tcgetattr(slave, &after) == 0 && same_modes(before, after);
  ::close(err_pipe[0]);
  ::close(slave);
  ::close(master);
  return run;
}

TEST(SurroundingsTmux, ADumbTerminalIsRefusedWithOneLineAndNothingSentToIt) {
  const DumbRun run = run_on_dumb_terminal();
  ASSERT_TRUE(WIFEXITED(run.wait_status)) << run.wait_status;
  EXPECT_EQ(WEXITSTATUS(run.wait_status), 1);
  EXPECT_EQ(run.err, "applicants: TERM=dumb: this terminal cannot show a full screen\n");
  EXPECT_EQ(run.to_terminal, "");
  EXPECT_TRUE(run.modes_kept);
}

}  // namespace
}  // namespace applicants::tmux
