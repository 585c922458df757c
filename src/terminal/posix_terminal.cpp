#include "terminal/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "terminal/frame_writer.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/terminal_modes.hpp"

namespace applicants {
namespace {

// What the signal handlers need, set up before any handler is installed. A process has
// one controlling terminal, so there is at most one PosixTerminal at a time.
int g_tty = -1;
int g_wake[2] = {-1, -1};  // self-pipe: a handler writes a byte so that poll() returns
termios g_saved;           // the terminal's modes as we found them
termios g_raw;
// The bytes that give the terminal back, and those that take it again after a stop. Fixed
// buffers: a handler may not allocate.
char g_leave_bytes[160];
std::size_t g_leave_size = 0;
char g_enter_bytes[160];
std::size_t g_enter_size = 0;
volatile sig_atomic_t g_open = 0;     // a PosixTerminal exists
volatile sig_atomic_t g_entered = 0;  // the terminal is in our modes now
volatile sig_atomic_t g_end_signal = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// Faults and abort() end the process even where the signal is ignored, so these are caught
// whatever their disposition.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The other signals whose default action ends the process; the real-time ones are added at
// run time (SIGRTMIN is not a constant).
constexpr int kOtherFatalSignals[] = {
    SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS, SIGTRAP,
#ifdef SIGPOLL
    SIGPOLL,
#else
    SIGIO,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
struct sigaction g_old_actions[NSIG];
bool g_installed[NSIG];

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; nothing more can be shown
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void wake() {
  const int saved_errno = errno;
  const char b = 0;
  [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &b, 1);
  errno = saved_errno;
}

// Async-signal-safe: only write() and tcsetattr().
void give_back_from_handler() {
  if (!g_entered) return;
  write_all(g_tty, g_leave_bytes, g_leave_size);
  ::tcsetattr(g_tty, TCSAFLUSH, &g_saved);
  g_entered = 0;
}

void take_again_from_handler() {
  if (!g_open || g_entered) return;
  ::tcsetattr(g_tty, TCSANOW, &g_raw);
  write_all(g_tty, g_enter_bytes, g_enter_size);
  g_entered = 1;
}

// SIGTERM, SIGHUP, SIGINT, SIGQUIT: the next wait ends the program cleanly. A second one
// before that wait (the program is busy) ends it at once, the terminal given back first.
void on_end_signal(int sig) {
  if (g_end_signal != 0) {
    give_back_from_handler();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  g_end_signal = sig;
  wake();
}

// Sent by kill() or sigqueue() from another process, rather than raised here or by a fault.
bool sent_from_outside(const siginfo_t* info) {
  return info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE) &&
         info->si_pid != ::getpid();
}

// Every signal whose default action ends the process, the end signals aside: the terminal
// is given back first, then the signal does what it would have done, so the process ends
// by it and its exit status stays the signal's.
void on_fatal_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const struct sigaction& before = g_old_actions[sig];
  // A crash signal ignored from the start and sent from outside changes nothing.
  if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN &&
      sent_from_outside(info)) {
    return;
  }
  give_back_from_handler();
  // Whoever handled the signal before us (the default action, a sanitizer's report) gets
  // it once we return: re-raised, or re-triggered by the faulting instruction.
  ::sigaction(sig, &before, nullptr);
  ::raise(sig);
  errno = saved_errno;
}

void on_stop_signal(int sig) {
  const int saved_errno = errno;
  give_back_from_handler();
  // Stop for real: the default action, unblocked. SIGCONT's handler takes the terminal
  // again before this one goes on.
  ::signal(sig, SIG_DFL);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, sig);
  ::raise(sig);
  ::sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  struct sigaction again {};
  again.sa_handler = on_stop_signal;
  sigemptyset(&again.sa_mask);
  again.sa_flags = SA_RESTART;
  ::sigaction(sig, &again, nullptr);
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  if (g_open) {
    if (g_entered) {
      ::tcsetattr(g_tty, TCSANOW, &g_raw);  // stopped without our handler: modes may differ
    } else {
      take_again_from_handler();
    }
    g_resumed = 1;
    wake();
  }
  errno = saved_errno;
}

void on_resize(int) {
  g_resized = 1;
  wake();
}

struct sigaction action_for(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return action;
}

struct sigaction action_for(void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  return action;
}

void install(int sig, const struct sigaction& action, bool keep_ignored) {
  if (g_installed[sig]) return;  // one signal under two names
  struct sigaction old {};
  ::sigaction(sig, nullptr, &old);
  g_old_actions[sig] = old;
  // A signal ignored from the start (nohup, a background job) stays ignored.
  if (keep_ignored && old.sa_handler == SIG_IGN && (old.sa_flags & SA_SIGINFO) == 0) return;
  ::sigaction(sig, &action, nullptr);
  g_installed[sig] = true;
}

void uninstall(int sig) {
  if (!g_installed[sig]) return;
  ::sigaction(sig, &g_old_actions[sig], nullptr);
  g_installed[sig] = false;
}

// Calls `f` with every signal whose default action ends the process, the end signals aside,
// and whether it is to be caught even where it is ignored.
template <class F>
void for_each_fatal_signal(F f) {
  for (const int sig : kCrashSignals) f(sig, true);
  for (const int sig : kOtherFatalSignals) f(sig, false);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig, false);
}

void install_all() {
  for (const int sig : kEndSignals) install(sig, action_for(on_end_signal), true);
  for_each_fatal_signal(
      [](int sig, bool always) { install(sig, action_for(on_fatal_signal), !always); });
  // Over a file-size limit (ulimit -f) write() fails with EFBIG, as on a full disk, and the
  // save says so, instead of the signal ending the program.
  install(SIGXFSZ, action_for(SIG_IGN), false);
  install(SIGTSTP, action_for(on_stop_signal), true);
  install(SIGCONT, action_for(on_continue), false);
  install(SIGWINCH, action_for(on_resize), false);
}

void uninstall_all() {
  for (const int sig : kEndSignals) uninstall(sig);
  for_each_fatal_signal([](int sig, bool) { uninstall(sig); });
  for (const int sig : {SIGXFSZ, SIGTSTP, SIGCONT, SIGWINCH}) uninstall(sig);
}

void copy_bytes(std::string_view from, char* to, std::size_t capacity, std::size_t& size) {
  size = std::min(from.size(), capacity);
  std::memcpy(to, from.data(), size);
}

}  // namespace

struct PosixTerminal::Impl {
  KeyDecoder decoder;
  FrameWriter writer;
  Screen screen;
  std::optional<Position> cursor;
  bool have_screen = false;
  int rows = kScreenRows;
  int cols = kScreenCols;
  bool too_small = false;
  bool notice_shown = false;
  bool size_requested = false;  // a resize was asked for at entry: put the old size back
  int old_rows = 0;
  int old_cols = 0;
  Clock::time_point last_byte{};
  // Reads that found nothing although poll() said there was input, in a row.
  int empty_reads = 0;
  static constexpr int kMaxEmptyReads = 100;
  std::vector<std::string> leave_lines;
  std::string out;

  Impl(std::uint8_t erase, ColorMode mode) : decoder(erase), writer(mode) {}

  void query_size() {
    winsize ws{};
    if (::ioctl(g_tty, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      cols = ws.ws_col;
    } else {
      rows = kScreenRows;  // a terminal that does not say is taken to fit
      cols = kScreenCols;
    }
    too_small = rows < kScreenRows || cols < kScreenCols;
  }

  // Draws the last screen shown in full, or the notice while the terminal is too small.
  void redraw() {
    writer.invalidate();
    notice_shown = false;
    if (have_screen || too_small) draw();
  }

  void draw() {
    if (too_small) {
      if (notice_shown) return;
      const std::string notice = too_small_notice(rows, cols);
      write_all(g_tty, notice.data(), notice.size());
      notice_shown = true;
      writer.invalidate();
      return;
    }
    notice_shown = false;
    out.clear();
    writer.frame_into(out, screen, cursor);
    if (!out.empty()) write_all(g_tty, out.data(), out.size());
  }

  // The screen needs 80x25 and most terminals open at 80x24: asks for at least that much.
  void ask_to_fit() const {
    const std::string ask =
        resize_request(std::max(rows, kScreenRows), std::max(cols, kScreenCols));
    write_all(g_tty, ask.data(), ask.size());
  }

  // Acts on what the signal handlers noted. Throws TerminalClosed on an end signal.
  void handle_signals() {
    if (g_end_signal != 0) throw TerminalClosed(128 + g_end_signal);
    bool again = false;
    if (g_resumed) {
      g_resumed = 0;
      again = true;
      query_size();
      if (too_small && size_requested) ask_to_fit();
    }
    if (g_resized) {
      g_resized = 0;
      again = true;
      query_size();
    }
    if (again) redraw();
  }
};

PosixTerminal::PosixTerminal() {
  // Refused before anything reaches the terminal or its modes: a dumb terminal would show
  // the escape sequences as text.
  const char* const term = std::getenv("TERM");
  if (term != nullptr && std::string_view(term) == "dumb") {
    throw std::runtime_error("TERM=dumb: this terminal cannot show a full screen");
  }
  if (g_open) throw std::runtime_error("the terminal is already in use");
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("no terminal (/dev/tty cannot be opened)");
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    throw std::runtime_error("/dev/tty is not a terminal");
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    ::close(fd);
    throw std::runtime_error("no pipe for the terminal's signals");
  }
  for (const int p : pipe_fds) {
    ::fcntl(p, F_SETFL, ::fcntl(p, F_GETFL) | O_NONBLOCK);
    ::fcntl(p, F_SETFD, FD_CLOEXEC);
  }
  g_tty = fd;
  g_wake[0] = pipe_fds[0];
  g_wake[1] = pipe_fds[1];
  g_saved = saved;

  // Raw: every key reaches the program (Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q included), nothing
  // is echoed or translated, and reads never block (poll() does the waiting).
  g_raw = saved;
  g_raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  g_raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  g_raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g_raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  g_raw.c_cflag |= CS8;
  g_raw.c_cc[VMIN] = 0;
  g_raw.c_cc[VTIME] = 0;

  const auto mode = color_mode_from_environment([](const char* name) { return std::getenv(name); });
  impl_ = std::make_unique<Impl>(saved.c_cc[VERASE], mode);
  impl_->query_size();
  impl_->old_rows = impl_->rows;
  impl_->old_cols = impl_->cols;

  std::string leave(leave_modes());
  if (impl_->too_small) {
    // Asked for room once the terminal is ours, and the old size put back at the end. Many
    // terminals ignore the request; the notice covers that.
    impl_->size_requested = true;
    leave = resize_request(impl_->old_rows, impl_->old_cols) + leave;
  }
  copy_bytes(enter_modes(), g_enter_bytes, sizeof g_enter_bytes, g_enter_size);
  copy_bytes(leave, g_leave_bytes, sizeof g_leave_bytes, g_leave_size);

  g_open = 1;
  install_all();

  ::tcsetattr(g_tty, TCSANOW, &g_raw);
  write_all(g_tty, g_enter_bytes, g_enter_size);
  g_entered = 1;
  if (impl_->size_requested) impl_->ask_to_fit();
}

PosixTerminal::~PosixTerminal() {
  // Blocking the stop signal keeps its handler from giving the terminal back a second time
  // while it is being given back here.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTSTP);
  sigaddset(&block, SIGCONT);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  if (g_entered) {
    write_all(g_tty, g_leave_bytes, g_leave_size);
    ::tcdrain(g_tty);
    // TCSAFLUSH drops what is still unread: keys typed too late, a terminal's late
    // replies; none of it is meant for the shell.
    ::tcsetattr(g_tty, TCSAFLUSH, &g_saved);
    g_entered = 0;
  }
  g_open = 0;
  uninstall_all();
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(g_wake[0]);
  ::close(g_wake[1]);
  ::close(g_tty);
  g_tty = g_wake[0] = g_wake[1] = -1;
  g_end_signal = 0;
  g_resized = 0;
  g_resumed = 0;
  for (const auto& line : impl_->leave_lines) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

void PosixTerminal::show(const Screen& screen, std::optional<Position> cursor) {
  impl_->screen = screen;
  impl_->cursor = cursor;
  impl_->have_screen = true;
  if (g_resumed || g_resized) {
    impl_->handle_signals();  // redraws in full
    return;
  }
  impl_->draw();
}

std::optional<Key> PosixTerminal::next_key(std::optional<Clock::time_point> deadline) {
  Impl& t = *impl_;
  for (;;) {
    t.handle_signals();
    if (auto key = t.decoder.next()) {
      // While the notice hides the screen, keys would act unseen: they are dropped.
      if (t.too_small) continue;
      return key;
    }
    auto now = Clock::now();
    std::optional<Clock::time_point> wake_at = deadline;
    if (t.decoder.incomplete()) {
      const auto expire_at = t.last_byte + KeyDecoder::kEscapeWait;
      if (!wake_at || expire_at < *wake_at) wake_at = expire_at;
    }
    int timeout_ms = -1;
    if (wake_at) {
      const auto left = *wake_at - now;
      // Rounded up, so the wait never ends before the deadline.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      timeout_ms = static_cast<int>(std::clamp<long long>(ms, 0, 1'000'000));
    }
    pollfd fds[2] = {{g_tty, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0 && errno != EINTR) throw TerminalClosed(128 + SIGHUP);
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (::read(g_wake[0], drain, sizeof drain) > 0) {
      }
    }
    bool got = false;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      char buf[4096];
      const ssize_t n = ::read(g_tty, buf, sizeof buf);
      if (n > 0) {
        t.decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)));
        t.last_byte = Clock::now();
        t.empty_reads = 0;
        got = true;
      } else {
        // EIO once hung up; or readable, yet at its end for good.
        const bool read_failed = n < 0 && errno != EINTR && errno != EAGAIN;
        const bool at_end =
            n == 0 && ((fds[0].revents & POLLHUP) || ++t.empty_reads > Impl::kMaxEmptyReads);
        if (read_failed || at_end) throw TerminalClosed(128 + SIGHUP);
      }
    } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      throw TerminalClosed(128 + SIGHUP);
    }
    if (t.decoder.has_key()) continue;
    now = Clock::now();
    if (!got && t.decoder.incomplete() && now >= t.last_byte + KeyDecoder::kEscapeWait) {
      t.decoder.expire();
      if (t.decoder.has_key()) continue;
    }
    if (deadline && now >= *deadline) return std::nullopt;
  }
}

void PosixTerminal::tone(int hz, int centiseconds) {
  (void)centiseconds;  // the console waits out the length with next_key()
  if (hz > 40) write_all(g_tty, "\a", 1);
}

void PosixTerminal::leave_message(const std::vector<std::string>& utf8_lines) {
  impl_->leave_lines = utf8_lines;
}

}  // namespace applicants
