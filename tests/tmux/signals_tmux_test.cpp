// Signals from outside on a real terminal: every one whose default action would end the
// program ends it as a termination does, with the typed work kept and the terminal given
// back, whether it comes while the operator works or while the work is being written; the
// stops of a job in the background put the screen away until the job is continued.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "support/tmux_steps.hpp"
#include "text/cp866.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

// Long enough for a base of a million records to load, and to be written, in a sanitizer
// build on a loaded machine.
constexpr std::chrono::milliseconds kLongTimeout = 120s;

constexpr std::string_view kTitle = "СПИСОК АБИТУРЬЕНТОВ";
constexpr int kPromptRow = 16;  // the main menu's answer, from column 26

std::size_t entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                std::filesystem::directory_iterator()));
}

// How the program is to end after `sig`: a crash signal from outside ends it by the signal
// once the work is kept; any other by the exit status of an end request.
void expect_ended_by(const ExitStatus& status, int sig) {
  const bool crash = sig == SIGSEGV || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE ||
                     sig == SIGILL || sig == SIGTRAP;
  if (crash) {
    EXPECT_FALSE(status.exited);
    EXPECT_EQ(status.signal, sig);
  } else {
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 128 + sig);
  }
  EXPECT_TRUE(status.tty_restored);
}

void expect_terminal_given_back(const TmuxSession& s) {
  EXPECT_TRUE(s.wait_for_text(kBanner)) << s.capture().dump();
  EXPECT_FALSE(s.capture().contains(kTitle)) << s.capture().dump();
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "0");
}

struct Ending {
  const char* name;
  int (*sig)();  // SIGRTMIN is known only at run time
};

const Ending kEndings[] = {
    {"user signal 1", [] { return SIGUSR1; }},
    {"user signal 2", [] { return SIGUSR2; }},
    {"alarm", [] { return SIGALRM; }},
    {"virtual timer", [] { return SIGVTALRM; }},
    {"profiling timer", [] { return SIGPROF; }},
    {"power failure", [] { return SIGPWR; }},
    {"CPU time limit", [] { return SIGXCPU; }},
    {"file size limit", [] { return SIGXFSZ; }},
    {"I/O possible", [] { return SIGIO; }},
    {"bad system call", [] { return SIGSYS; }},
    {"stack fault", [] { return SIGSTKFLT; }},
    {"broken pipe", [] { return SIGPIPE; }},
    {"first real-time", [] { return SIGRTMIN; }},
    {"last real-time", [] { return SIGRTMAX; }},
    {"segmentation fault, sent", [] { return SIGSEGV; }},
    {"abort, sent", [] { return SIGABRT; }},
    {"bus error, sent", [] { return SIGBUS; }},
    {"trap, sent", [] { return SIGTRAP; }},
};

// One applicant typed and not saved, then the signal at the main menu.
TEST(SignalsTmux, EachEndingSignalWhileTheOperatorWorksKeepsTheWork) {
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.name);
    const int sig = e.sig();
    ScratchDir dir;
    TmuxSession s(in(dir));
    ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
    ASSERT_TRUE(type_applicant(s));
    s.signal_program(sig);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value()) << s.capture().dump();
    expect_ended_by(*status, sig);
    expect_terminal_given_back(s);
    EXPECT_EQ(read_file(dir.path() / "bit.dat.save"), kTypedLine);
  }
}

// Many records changed and not saved; the first signal starts the recovery write, the
// second comes once its file is there, while it is still being written, and changes nothing.
TEST(SignalsTmux, AnEndingSignalWhileTheWorkIsWrittenLetsTheWriteFinish) {
  struct Case {
    const char* name;
    int (*first)();
    int (*second)();
  };
  const Case cases[] = {
      {"a termination, then a user signal", [] { return SIGTERM; }, [] { return SIGUSR1; }},
      {"an alarm, then a real-time signal", [] { return SIGALRM; }, [] { return SIGRTMIN + 3; }},
      {"a broken pipe, then a sent crash", [] { return SIGPIPE; }, [] { return SIGSEGV; }},
      {"a sent abort, then a hang-up", [] { return SIGABRT; }, [] { return SIGHUP; }},
  };
  const std::string old_base = applicant_lines(400'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.path() / "bit.dat", old_base);
    TmuxSession s(in(dir));
    ASSERT_TRUE(s.wait_for_text(kMenuEnd, kLongTimeout)) << s.capture().dump();
    ASSERT_TRUE(type_applicant(s));
    const std::size_t before = entries(dir.path());
    s.signal_program(c.first());
    const auto until = std::chrono::steady_clock::now() + kLongTimeout;
    while (entries(dir.path()) == before && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(1ms);
    }
    s.signal_program(c.second());
    const auto status = s.wait_exit(kLongTimeout);
    ASSERT_TRUE(status.has_value()) << s.capture().dump();
    expect_ended_by(*status, c.first());
    expect_terminal_given_back(s);
    EXPECT_EQ(read_file(dir.path() / "bit.dat"), old_base);
    const std::string kept = read_file(dir.path() / "bit.dat.save");
    EXPECT_TRUE(kept == old_base + kTypedLine) << kept.size() << " bytes kept";
  }
}

// A job in the background that reads or sets the terminal is stopped by SIGTTIN or SIGTTOU:
// the screen goes away first, as at a stop from the keyboard, and comes back, with what was
// typed, when the job is continued in the foreground.
TEST(SignalsTmux, AStopForTheTerminalPutsTheScreenAwayUntilTheProgramContinues) {
  for (const int sig : {SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(sig == SIGTTIN ? "SIGTTIN" : "SIGTTOU");
    TmuxSession s;
    ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
    const auto typed = [](const Capture& c) { return c.text(kPromptRow, 26, 2) == "12"; };
    s.type("12");
    ASSERT_TRUE(s.wait_until(typed)) << s.capture().dump();
    s.signal_program(sig);
    ASSERT_TRUE(s.wait_for_text("[launcher] stopped, modes restored")) << s.capture().dump();
    EXPECT_EQ(s.pane_format("#{alternate_on}"), "0");
    EXPECT_FALSE(s.capture().contains(kTitle));
    s.type("fg\r");
    ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
    EXPECT_EQ(s.pane_format("#{alternate_on}"), "1");
    EXPECT_TRUE(typed(s.capture())) << s.capture().dump();
    s.type("\x7f\x7f");
    ASSERT_TRUE(s.wait_until([&](const Capture& c) { return !typed(c); })) << s.capture().dump();
    leave(s);
  }
}

// Stopped from outside and continued in the background (`bg`), the program leaves the
// terminal to the shell: nothing of its screen is drawn over the shell's, until `fg` brings
// it back whole.
TEST(SignalsTmux, ContinuedInTheBackgroundTheProgramDrawsNothingUntilItIsInTheForeground) {
  ScratchDir dir;
  TmuxSession s(shell_in(dir));
  ASSERT_TRUE(s.wait_for_text("$")) << s.capture().dump();
  s.type("sh -c 'echo $$ >\"$1\"; exec \"$0\"' '" + std::string(APPLICANTS_BINARY) + "' '" +
         s.pid_file().string() + "'\r");
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
  ASSERT_TRUE(type_applicant(s));
  s.signal_program(SIGTSTP);
  ASSERT_TRUE(s.wait_for_text("Stopped")) << s.capture().dump();
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "0");
  s.type("bg\r");
  ASSERT_TRUE(s.wait_for_text("$ bg")) << s.capture().dump();
  s.type("echo shell-$((6*7))\r");
  ASSERT_TRUE(s.wait_for_text("shell-42")) << s.capture().dump();
  // A resize asks for a full redraw, which must wait too; the shell's next answer comes
  // after the program has had its chance to draw.
  s.signal_program(SIGWINCH);
  s.type("echo after-$((6*7))\r");
  ASSERT_TRUE(s.wait_for_text("after-42")) << s.capture().dump();
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "0");
  EXPECT_FALSE(s.capture().contains(kTitle)) << s.capture().dump();
  s.type("fg\r");
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "1");
  s.type("7\r");
  EXPECT_TRUE(s.wait_program_gone());
}

}  // namespace
}  // namespace applicants::tmux
