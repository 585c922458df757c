#include "terminal/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace applicants {
namespace {

using namespace std::chrono_literals;

constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Every signal whose default action ends a process and that a handler may catch, the crash
// signals aside.
std::vector<int> ending_signals() {
  std::vector<int> out = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2,
                          SIGALRM, SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF, SIGXFSZ,
                          SIGSYS,  SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) out.push_back(sig);
  return out;
}

// The handlers installed in this process for a terminal that is only a wake pipe (no
// terminal modes change); at the end, the end signals and the continue as a new process
// has them.
class HandlersInstalled : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(wake_, O_NONBLOCK | O_CLOEXEC), 0);
    for (const int sig : ending_signals()) ::signal(sig, SIG_DFL);
  }

  void install() {
    signals::HandledTerminal terminal;
    terminal.wake_fd = wake_[1];
    signals::install(terminal);
  }

  void TearDown() override {
    if (signals::installed()) signals::uninstall();
    // What stayed pending while blocked goes with the ignoring.
    sigset_t end;
    sigemptyset(&end);
    for (const int sig : ending_signals()) {
      ::signal(sig, SIG_IGN);
      sigaddset(&end, sig);
    }
    ::sigprocmask(SIG_UNBLOCK, &end, nullptr);
    for (const int sig : ending_signals()) ::signal(sig, SIG_DFL);
    ::signal(SIGCONT, SIG_DFL);  // an end request leaves a handler for the way out
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  // The wake-ups written since the last call.
  int wake_ups() {
    char buffer[64];
    int count = 0;
    for (ssize_t n; (n = ::read(wake_[0], buffer, sizeof buffer)) > 0;)
      count += static_cast<int>(n);
    return count;
  }

  static bool blocked(int sig) {
    sigset_t mask;
    ::sigprocmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, sig) == 1;
  }

  int wake_[2] = {-1, -1};
};

// A closed window brings two hang-ups, a logout a termination and a hang-up: the first is
// the request, the others change nothing (the process would end by them otherwise), and
// once the terminal is given back none can end the program before it exits as the first
// said.
TEST_F(HandlersInstalled, AnEndRequestIsOneRequestHoweverManySignalsBringIt) {
  install();
  EXPECT_EQ(signals::end_request(), 0);
  ::raise(SIGTERM);
  EXPECT_EQ(signals::end_request(), SIGTERM);
  EXPECT_EQ(wake_ups(), 1);
  for (const int sig : {SIGHUP, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) ::raise(sig);
  EXPECT_EQ(signals::end_request(), SIGTERM);
  EXPECT_EQ(signals::note_terminal_lost(), SIGTERM);
  signals::uninstall();
  for (const int sig : kEndSignals) {
    SCOPED_TRACE(sig);
    EXPECT_TRUE(blocked(sig));
  }
  ::raise(SIGHUP);  // pending, never delivered: the process goes on
  EXPECT_FALSE(blocked(SIGTSTP));
}

TEST_F(HandlersInstalled, ALostTerminalIsAHangUpThatLaterSignalsDoNotRepeat) {
  install();
  EXPECT_EQ(signals::note_terminal_lost(), SIGHUP);
  EXPECT_EQ(signals::end_request(), SIGHUP);
  ::raise(SIGHUP);
  ::raise(SIGTERM);
  EXPECT_EQ(signals::end_request(), SIGHUP);
  signals::uninstall();
  EXPECT_TRUE(blocked(SIGTERM));
}

// nohup, `trap ''`, a background job of a shell without job control.
TEST_F(HandlersInstalled, AnEndSignalIgnoredFromTheStartStaysIgnored) {
  for (const int sig : ending_signals()) ::signal(sig, SIG_IGN);
  install();
  for (const int sig : ending_signals()) ::raise(sig);
  EXPECT_EQ(signals::end_request(), 0);
  EXPECT_EQ(wake_ups(), 0);
  signals::uninstall();
  for (const int sig : ending_signals()) {
    SCOPED_TRACE(sig);
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    EXPECT_FALSE(blocked(sig));  // no request, nothing held
  }
}

// Whatever signal would end the process by its default action asks the program to end
// instead, the first one counting; none ends the process while the work is written.
TEST_F(HandlersInstalled, EverySignalThatWouldEndTheProcessIsAnEndRequest) {
  for (const int first : ending_signals()) {
    SCOPED_TRACE(first);
    install();
    ::raise(first);
    EXPECT_EQ(signals::end_request(), first);
    EXPECT_EQ(wake_ups(), 1);
    for (const int later : ending_signals()) ::raise(later);
    EXPECT_EQ(signals::end_request(), first);
    signals::uninstall();
    for (const int sig : ending_signals()) EXPECT_TRUE(blocked(sig)) << sig;
    TearDown();
    SetUp();
  }
}

// The kernel tells a process that its own write met a pipe no one reads, or the file-size
// limit, by a signal from itself (kill()'s kind); the write fails and says so, and the
// program goes on. The same signals from elsewhere are requests.
TEST_F(HandlersInstalled, AWriteThatFailsIsNoEndRequest) {
  install();
  for (const int sig : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(sig);
    ::kill(::getpid(), sig);
    EXPECT_EQ(signals::end_request(), 0);
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  errno = 0;
  EXPECT_EQ(::write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
  EXPECT_EQ(signals::end_request(), 0);
  ::raise(SIGXFSZ);  // not the kernel's: tgkill()
  EXPECT_EQ(signals::end_request(), SIGXFSZ);
}

// A crash signal another process sends breaks nothing: the recovery files can be written
// as for any request, and only then does the program end by it.
TEST_F(HandlersInstalled, ACrashSignalFromOutsideIsAnEndRequest) {
  install();
  const pid_t me = ::getpid();
  for (const int sig : {SIGSEGV, SIGABRT, SIGBUS}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::kill(me, sig);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  EXPECT_EQ(signals::end_request(), SIGSEGV);
  signals::uninstall();
  struct sigaction now {};
  ::sigaction(SIGSEGV, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_IGN);
}

// A fault of the program's own (abort() here) leaves nothing to write the work from: the
// terminal gets the leave bytes prepared at install, and the process ends by the signal.
TEST(TerminalSignals, AFaultGivesTheTerminalBackAndEndsTheProcessByItsSignal) {
  int tty[2];
  ASSERT_EQ(::pipe(tty), 0);  // stands for the terminal: the bytes written to it
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(tty[0]);
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) ::_exit(2);
    ::signal(SIGABRT, SIG_DFL);
    signals::HandledTerminal terminal;
    terminal.tty = tty[1];
    terminal.wake_fd = wake[1];
    terminal.enter = "<enter>";
    terminal.leave = "<leave>";
    signals::install(terminal);
    signals::enter_terminal();
    std::abort();
  }
  ::close(tty[1]);
  std::string written;
  char buffer[64];
  for (ssize_t n; (n = ::read(tty[0], buffer, sizeof buffer)) > 0;) written.append(buffer, n);
  ::close(tty[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(written, "<enter><leave>");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
}

// A program stuck on its way out can still be ended: the handlers count the requests, and
// the third ends the process by its signal once the first is kForcedEndAfter old; before
// that, and with two, it lives on. Each case runs in a process of its own, all at once.
TEST(TerminalSignals, AThirdRequestOnceTheEndHasHadItsTimeEndsTheProcessByItsSignal) {
  struct Case {
    const char* name;
    int requests_before_wait;
    int requests_after_wait;
    std::chrono::milliseconds wait;
    bool ended;
  };
  const Case cases[] = {
      {"two, then a third after the time", 2, 1, signals::kForcedEndAfter + 200ms, true},
      {"one, then a second after the time", 1, 1, signals::kForcedEndAfter + 200ms, false},
      {"three at once", 3, 0, 0ms, false},
      {"two, then a third too soon", 2, 1, 1s, false},
  };
  std::vector<pid_t> children;
  for (const Case& c : cases) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int wake[2];
      if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) ::_exit(2);
      ::signal(SIGTERM, SIG_DFL);
      signals::HandledTerminal terminal;
      terminal.wake_fd = wake[1];
      signals::install(terminal);
      for (int i = 0; i < c.requests_before_wait; ++i) ::raise(SIGTERM);
      std::this_thread::sleep_for(c.wait);
      for (int i = 0; i < c.requests_after_wait; ++i) ::raise(SIGTERM);
      ::_exit(signals::end_request() == SIGTERM ? 0 : 3);
    }
    children.push_back(child);
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    int status = 0;
    ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
    if (cases[i].ended) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
}

TEST(TerminalSignals, OnlyAThirdRequestOnceTheEndHasHadItsTimeEndsTheProgramAtOnce) {
  struct Case {
    int requests;
    std::chrono::milliseconds since_first;
    bool at_once;
  };
  const Case cases[] = {
      {2, 0ms, false},
      {2, 60s, false},  // a closed window's two hang-ups, however slow the write
      {3, 1ms, false},
      {3, signals::kForcedEndAfter - 1ms, false},
      {3, signals::kForcedEndAfter, true},
      {4, 60s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.requests << " after " << c.since_first.count() << " ms");
    EXPECT_EQ(signals::forced_end(c.requests, c.since_first), c.at_once);
  }
}

}  // namespace
}  // namespace applicants
