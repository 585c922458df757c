#include "terminal/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>

#include <gtest/gtest.h>

namespace applicants {
namespace {

using namespace std::chrono_literals;

constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The handlers installed in this process for a terminal that is only a wake pipe (no
// terminal modes change); at the end, the end signals and the continue as a new process
// has them.
class HandlersInstalled : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(wake_, O_NONBLOCK | O_CLOEXEC), 0);
    for (const int sig : kEndSignals) ::signal(sig, SIG_DFL);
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
    for (const int sig : kEndSignals) {
      ::signal(sig, SIG_IGN);
      sigaddset(&end, sig);
    }
    ::sigprocmask(SIG_UNBLOCK, &end, nullptr);
    for (const int sig : kEndSignals) ::signal(sig, SIG_DFL);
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
  for (const int sig : kEndSignals) ::signal(sig, SIG_IGN);
  install();
  for (const int sig : kEndSignals) ::raise(sig);
  EXPECT_EQ(signals::end_request(), 0);
  EXPECT_EQ(wake_ups(), 0);
  signals::uninstall();
  for (const int sig : kEndSignals) {
    SCOPED_TRACE(sig);
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    EXPECT_FALSE(blocked(sig));  // no request, nothing held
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
