#include "terminal/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>

namespace applicants::signals {
namespace {

// The terminal as the handlers see it, set by install() before any handler runs.
int g_tty = -1;
int g_wake_fd = -1;
termios g_saved;
termios g_raw;
char g_leave_bytes[kMaxModeBytes];
std::size_t g_leave_size = 0;
char g_enter_bytes[kMaxModeBytes];
std::size_t g_enter_size = 0;
volatile sig_atomic_t g_open = 0;     // between install() and uninstall()
volatile sig_atomic_t g_entered = 0;  // the terminal is in our modes now
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;

// The end request: the first signal, how many came in all, and when the first came (on the
// monotonic clock, in milliseconds; written before g_end_signal, which tells it is valid).
volatile sig_atomic_t g_end_signal = 0;
volatile sig_atomic_t g_end_requests = 0;
int g_ended_by = 0;  // the request's signal, kept by uninstall()
std::atomic<long long> g_first_request_ms{0};
static_assert(std::atomic<long long>::is_always_lock_free, "read and written by handlers");

// Requests to end: the signals whose default action ends the process, the crash signals
// aside. The real-time ones are added at run time (SIGRTMIN is not a constant).
constexpr int kEndSignals[] = {
    SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,  SIGPIPE, SIGXFSZ,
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
// Faults and abort() end the process even where the signal is ignored, so these are caught
// whatever their disposition.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
struct sigaction g_old_actions[NSIG];
bool g_installed[NSIG];

void wake() {
  const char b = 0;
  [[maybe_unused]] const ssize_t n = ::write(g_wake_fd, &b, 1);
}

// clock_gettime() is async-signal-safe; std::chrono's clocks are not promised to be.
long long monotonic_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

template <class F>
void for_each_end_signal(F f) {
  for (const int sig : kEndSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

sigset_t end_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_end_signal([&](int sig) { sigaddset(&set, sig); });
  return set;
}

// The end signals and the crash signals: whatever may bring an end request.
sigset_t request_signal_set() {
  sigset_t set = end_signal_set();
  for (const int sig : kCrashSignals) sigaddset(&set, sig);
  return set;
}

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

bool is_crash_signal(int sig) {
  return std::find(std::begin(kCrashSignals), std::end(kCrashSignals), sig) !=
         std::end(kCrashSignals);
}

// Whether this process is the terminal's foreground: a job continued in the background
// (`bg`) may neither take the terminal nor draw on it.
bool in_foreground() { return ::tcgetpgrp(g_tty) == ::getpgrp(); }

// Async-signal-safe: only write() and tcsetattr().
void give_back_from_handler() {
  if (!g_entered) return;
  write_all(g_tty, {g_leave_bytes, g_leave_size});
  ::tcsetattr(g_tty, TCSAFLUSH, &g_saved);
  g_entered = 0;
}

void take_again_from_handler() {
  if (!g_open || g_entered || !in_foreground()) return;
  ::tcsetattr(g_tty, TCSANOW, &g_raw);
  write_all(g_tty, {g_enter_bytes, g_enter_size});
  g_entered = 1;
  g_resumed = 1;
  wake();
}

// Runs with the other request signals blocked (the handlers' sa_mask), so the count is
// never torn.
void note_request(int sig) {
  if (g_end_signal == 0) {
    g_first_request_ms = monotonic_ms();
    g_end_requests = 1;
    g_end_signal = sig;
    wake();
    return;
  }
  g_end_requests = g_end_requests + 1;
  const auto waited = std::chrono::milliseconds(monotonic_ms() - g_first_request_ms);
  if (forced_end(g_end_requests, waited)) {
    give_back_from_handler();
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered, by its default action, once this handler returns
  }
}

// Sent by kill() or sigqueue() from another process, rather than raised here or by a fault.
bool sent_from_outside(const siginfo_t* info) {
  return info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE) &&
         info->si_pid != ::getpid();
}

// The kernel's word that a write of this process failed: to a pipe no one reads (SIGPIPE),
// past the file-size limit (SIGXFSZ). The write itself fails with EPIPE or EFBIG, which the
// program reports as it reports a full disk; it is no request to end.
bool answer_to_own_write(const siginfo_t* info) {
  return info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid();
}

void on_end_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if ((sig != SIGPIPE && sig != SIGXFSZ) || !answer_to_own_write(info)) note_request(sig);
  errno = saved_errno;
}

// A crash signal sent from outside is a request to end like any other: nothing is broken,
// so the recovery files are written as usual, and the program then ends by the signal.
// A real fault (or abort()) leaves the heap and the stack in no state to write anything
// from: the terminal is given back with the bytes prepared at install(), and the signal
// does what it would have done, so the process ends by it and its status stays the
// signal's.
void on_crash_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const struct sigaction& before = g_old_actions[sig];
  if (sent_from_outside(info)) {
    // Ignored from the start, it changes nothing.
    if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_IGN) note_request(sig);
    errno = saved_errno;
    return;
  }
  give_back_from_handler();
  // Whoever handled the signal before us (the default action, a sanitizer's report) gets
  // it once we return: re-raised, or re-triggered by the faulting instruction.
  ::sigaction(sig, &before, nullptr);
  ::raise(sig);
  errno = saved_errno;
}

struct sigaction stop_action();

// A stop from the keyboard of another terminal, `kill -STOP`'s polite kinds, or a read or
// mode change of a job in the background: the screen is put away, as at the stop key, and
// comes back at the continue.
void on_stop_signal(int sig) {
  const int saved_errno = errno;
  give_back_from_handler();
  // Stop for real: the default action, unblocked. SIGCONT's handler takes the terminal
  // again before this one goes on. (The other stop signals stay blocked meanwhile, so the
  // leave bytes and the modes go out even from the background.)
  ::signal(sig, SIG_DFL);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, sig);
  ::raise(sig);
  ::sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  const struct sigaction again = stop_action();
  ::sigaction(sig, &again, nullptr);
  // In an orphaned process group the kernel drops the stop and nothing continues the
  // program: it takes the terminal again itself.
  take_again_from_handler();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  if (g_open) {
    if (g_entered) {
      ::tcsetattr(g_tty, TCSANOW, &g_raw);  // stopped without our handler: modes may differ
      g_resumed = 1;
      wake();
    } else {
      take_again_from_handler();
    }
  }
  errno = saved_errno;
}

// Whether this thread is being traced: the "TracerPid:" line of its status. Only open(),
// read() and close(), as a handler may.
bool thread_traced() {
  const int fd = ::open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[4096];
  std::size_t size = 0;
  for (ssize_t n;
       size < sizeof text - 1 && (n = ::read(fd, text + size, sizeof text - 1 - size)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  const std::string_view status(text, size);
  constexpr std::string_view kTracer = "\nTracerPid:";
  const std::size_t at = status.find(kTracer);
  if (at == std::string_view::npos) return false;
  for (std::size_t i = at + kTracer.size(); i < status.size() && status[i] != '\n'; ++i) {
    if (status[i] >= '1' && status[i] <= '9') return true;
  }
  return false;
}

// A continue while the program ends. The session leader's end after a hang-up sends the
// terminal's last foreground group a hang-up and then a continue, within milliseconds of
// the program's own end. A continue throws away every stop still pending, among them the
// stop that attaching a tracer sends: a leak check at exit (LeakSanitizer's) attaches to
// the program and waits for that stop, which then never comes, while the program waits
// for the check; neither ends. A traced thread gets the continue only once its tracer has
// seen it and let it through, which the check does while it still waits for the stop: the
// thread stops now, as the tracer expects. (Once stopped for the check, a thread keeps a
// continue pending until the check lets it go and no longer traces it.)
void on_continue_while_ending(int) {
  const int saved_errno = errno;
  if (thread_traced()) ::raise(SIGSTOP);
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  g_resized = 1;
  wake();
  errno = saved_errno;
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

struct sigaction end_action() {
  struct sigaction action = action_for(on_end_signal);
  action.sa_mask = request_signal_set();
  return action;
}

struct sigaction crash_action() {
  struct sigaction action = action_for(on_crash_signal);
  action.sa_mask = request_signal_set();
  return action;
}

struct sigaction stop_action() {
  struct sigaction action = action_for(on_stop_signal);
  action.sa_mask = stop_signal_set();
  return action;
}

void install_one(int sig, const struct sigaction& action, bool keep_ignored) {
  if (g_installed[sig]) return;  // one signal under two names
  ::sigaction(sig, nullptr, &g_old_actions[sig]);
  const struct sigaction& old = g_old_actions[sig];
  if (keep_ignored && old.sa_handler == SIG_IGN && (old.sa_flags & SA_SIGINFO) == 0) return;
  ::sigaction(sig, &action, nullptr);
  g_installed[sig] = true;
}

void uninstall_one(int sig) {
  if (!g_installed[sig]) return;
  ::sigaction(sig, &g_old_actions[sig], nullptr);
  g_installed[sig] = false;
}

void install_all() {
  for_each_end_signal([](int sig) { install_one(sig, end_action(), true); });
  for (const int sig : kCrashSignals) install_one(sig, crash_action(), false);
  for (const int sig : kStopSignals) install_one(sig, stop_action(), true);
  install_one(SIGCONT, action_for(on_continue), false);
  install_one(SIGWINCH, action_for(on_resize), false);
}

void uninstall_all() {
  for_each_end_signal([](int sig) { uninstall_one(sig); });
  for (const int sig : kCrashSignals) uninstall_one(sig);
  for (const int sig : kStopSignals) uninstall_one(sig);
  for (const int sig : {SIGCONT, SIGWINCH}) uninstall_one(sig);
}

void copy_bytes(std::string_view from, char* to, std::size_t& size) {
  size = std::min(from.size(), kMaxModeBytes);
  std::copy_n(from.begin(), size, to);
}

void give_back() {
  if (!g_entered) return;
  write_all(g_tty, {g_leave_bytes, g_leave_size});
  ::tcdrain(g_tty);
  // TCSAFLUSH drops what is still unread: keys typed too late (during the recovery write,
  // say), a terminal's late replies; none of it is meant for the shell.
  ::tcsetattr(g_tty, TCSAFLUSH, &g_saved);
  g_entered = 0;
}

}  // namespace

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool installed() { return g_open != 0; }

void install(const HandledTerminal& terminal) {
  g_tty = terminal.tty;
  g_wake_fd = terminal.wake_fd;
  g_saved = terminal.saved;
  g_raw = terminal.raw;
  copy_bytes(terminal.enter, g_enter_bytes, g_enter_size);
  copy_bytes(terminal.leave, g_leave_bytes, g_leave_size);
  g_open = 1;
  install_all();
}

void enter_terminal() {
  ::tcsetattr(g_tty, TCSANOW, &g_raw);
  write_all(g_tty, {g_enter_bytes, g_enter_size});
  g_entered = 1;
}

void uninstall() {
  // Blocked: the stop signals, whose handler would give the terminal back a second time
  // while it is being given back here; and the end signals, whose default action, once it
  // is back, would end the program before it exits as the first request said.
  sigset_t block = end_signal_set();
  for (const int sig : kStopSignals) sigaddset(&block, sig);
  sigaddset(&block, SIGCONT);
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &block, &old);
  give_back();
  g_open = 0;
  uninstall_all();
  g_ended_by = g_end_signal;
  if (g_end_signal != 0) {
    for_each_end_signal([&](int sig) { sigaddset(&old, sig); });
    const struct sigaction ending = action_for(on_continue_while_ending);
    ::sigaction(SIGCONT, &ending, nullptr);
  }
  g_tty = g_wake_fd = -1;
  g_end_signal = 0;
  g_end_requests = 0;
  g_resized = 0;
  g_resumed = 0;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void end_by_crash_signal() {
  const int sig = g_ended_by;
  if (sig == 0 || !is_crash_signal(sig)) return;
  ::signal(sig, SIG_DFL);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, sig);
  ::sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  ::raise(sig);
}

int end_request() { return g_end_signal; }

bool terminal_taken() { return g_entered != 0; }

int note_terminal_lost() {
  const sigset_t block = request_signal_set();
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &block, &old);
  if (g_end_signal == 0) {
    g_first_request_ms = monotonic_ms();
    g_end_requests = 1;
    g_end_signal = SIGHUP;
  }
  const int sig = g_end_signal;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  return sig;
}

bool redraw_due() { return g_resized != 0 || g_resumed != 0; }

bool take_resized() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

bool take_resumed() {
  if (g_resumed == 0) return false;
  g_resumed = 0;
  return true;
}

}  // namespace applicants::signals
