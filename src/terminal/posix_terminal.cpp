#include "terminal/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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
#include "terminal/key_input.hpp"
#include "terminal/signals.hpp"
#include "terminal/terminal_modes.hpp"

namespace applicants {
namespace {

// A descriptor, closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Why a system call failed, in words, with the limit where it was the number of open files.
std::string reason(int error) {
  std::string words = std::strerror(error);
  rlimit files{};
  if (error == EMFILE && ::getrlimit(RLIMIT_NOFILE, &files) == 0 &&
      files.rlim_cur != RLIM_INFINITY) {
    words += " (at most " + std::to_string(files.rlim_cur) +
             " files may be open at once; see ulimit -n)";
  }
  return words;
}

// A dumb terminal would show the escape sequences as text: refused before anything reaches
// the terminal or its modes.
void refuse_dumb_terminal() {
  const char* const term = std::getenv("TERM");
  if (term != nullptr && std::string_view(term) == "dumb") {
    throw std::runtime_error("TERM=dumb: this terminal cannot show a full screen");
  }
}

// The controlling terminal, and its modes as found.
struct Tty {
  Descriptor fd;
  termios saved{};
};

Tty open_controlling_terminal() {
  Tty tty;
  tty.fd = Descriptor(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (tty.fd.get() < 0) {
    const int error = errno;
    if (error == ENXIO || error == ENOENT) {
      throw std::runtime_error("no terminal (/dev/tty cannot be opened)");
    }
    throw std::runtime_error("the terminal /dev/tty cannot be opened: " + reason(error));
  }
  if (::tcgetattr(tty.fd.get(), &tty.saved) != 0) {
    throw std::runtime_error("/dev/tty is not a terminal: " + reason(errno));
  }
  return tty;
}

// The self-pipe the signal handlers write a byte into, so that the key wait returns.
struct WakePipe {
  Descriptor read_end;
  Descriptor write_end;
};

WakePipe make_wake_pipe() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::runtime_error(
        "the terminal cannot be set up: no pipe can be made for the key wait: " + reason(errno));
  }
  return {Descriptor(fds[0]), Descriptor(fds[1])};
}

// Raw: every key reaches the program (Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q included), nothing is
// echoed or translated, and reads never block (poll() does the waiting).
termios raw_modes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// The terminal's input and the wake pipe, waited on with poll().
class PollPort : public InputPort {
 public:
  PollPort(int tty, int wake) : tty_(tty), wake_(wake) {}

  std::optional<Ready> wait(int timeout_ms) override {
    pollfd fds[2] = {{tty_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) < 0) {
      if (errno == EINTR) return Ready{};
      return std::nullopt;
    }
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(wake_, drain, sizeof drain) > 0) {
      }
    }
    return Ready{(fds[0].revents & POLLIN) != 0,
                 (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0};
  }

  long read(char* buffer, std::size_t size) override { return ::read(tty_, buffer, size); }

 private:
  int tty_;
  int wake_;
};

}  // namespace

struct PosixTerminal::Impl {
  // Declared first, destroyed last: the descriptors outlive everything that uses them.
  Tty tty;
  WakePipe wake;
  PollPort port;
  KeyInput input;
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
  std::string leave;  // the bytes that give the terminal back
  std::vector<std::string> leave_lines;
  std::string out;

  Impl(Tty t, WakePipe w, ColorMode mode)
      : tty(std::move(t)),
        wake(std::move(w)),
        port(tty.fd.get(), wake.read_end.get()),
        input(tty.saved.c_cc[VERASE], port),
        writer(mode) {}

  int fd() const { return tty.fd.get(); }

  void query_size() {
    winsize ws{};
    if (::ioctl(fd(), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      cols = ws.ws_col;
    } else {
      rows = kScreenRows;  // a terminal that does not say is taken to fit
      cols = kScreenCols;
    }
    too_small = rows < kScreenRows || cols < kScreenCols;
  }

  // The screen needs 80x25 and most terminals open at 80x24: where it is smaller, room is
  // asked for once the terminal is ours, and the old size put back at the end. Many
  // terminals ignore the request; the notice covers that.
  void plan_size() {
    query_size();
    old_rows = rows;
    old_cols = cols;
    leave = leave_modes();
    if (too_small) {
      size_requested = true;
      leave = resize_request(old_rows, old_cols) + leave;
    }
  }

  // Draws the last screen shown in full, or the notice while the terminal is too small.
  void redraw() {
    writer.invalidate();
    notice_shown = false;
    if (have_screen || too_small) draw();
  }

  void draw() {
    // Stopped, or continued in the background: the screen comes back in full once the
    // terminal is taken again.
    if (!signals::terminal_taken()) return;
    if (too_small) {
      if (notice_shown) return;
      signals::write_all(fd(), too_small_notice(rows, cols));
      notice_shown = true;
      writer.invalidate();
      return;
    }
    notice_shown = false;
    out.clear();
    writer.frame_into(out, screen, cursor);
    signals::write_all(fd(), out);
  }

  void ask_to_fit() const {
    if (!signals::terminal_taken()) return;
    signals::write_all(fd(),
                       resize_request(std::max(rows, kScreenRows), std::max(cols, kScreenCols)));
  }

  // Acts on what the signal handlers noted. Throws TerminalClosed on an end request.
  void handle_signals() {
    if (const int sig = signals::end_request(); sig != 0) throw TerminalClosed(128 + sig);
    bool again = false;
    if (signals::take_resumed()) {
      again = true;
      query_size();
      if (too_small && size_requested) ask_to_fit();
    }
    if (signals::take_resized()) {
      again = true;
      query_size();
    }
    if (again) redraw();
  }
};

PosixTerminal::PosixTerminal() {
  refuse_dumb_terminal();
  if (signals::installed()) throw std::runtime_error("the terminal is already in use");
  Tty tty = open_controlling_terminal();
  WakePipe wake = make_wake_pipe();
  const auto mode = color_mode_from_environment([](const char* name) { return std::getenv(name); });
  impl_ = std::make_unique<Impl>(std::move(tty), std::move(wake), mode);
  impl_->plan_size();

  signals::HandledTerminal handled;
  handled.tty = impl_->fd();
  handled.wake_fd = impl_->wake.write_end.get();
  handled.saved = impl_->tty.saved;
  handled.raw = raw_modes(impl_->tty.saved);
  handled.enter = enter_modes();
  handled.leave = impl_->leave;
  signals::install(handled);
  signals::enter_terminal();
  if (impl_->size_requested) impl_->ask_to_fit();
}

PosixTerminal::~PosixTerminal() {
  signals::uninstall();
  for (const auto& line : impl_->leave_lines) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
  signals::end_by_crash_signal();
}

void PosixTerminal::show(const Screen& screen, std::optional<Position> cursor) {
  impl_->screen = screen;
  impl_->cursor = cursor;
  impl_->have_screen = true;
  if (signals::redraw_due()) {
    impl_->handle_signals();  // redraws in full
    return;
  }
  impl_->draw();
}

std::optional<Key> PosixTerminal::next_key(std::optional<Clock::time_point> deadline) {
  for (;;) {
    impl_->handle_signals();
    if (auto key = impl_->input.take_key()) {
      // While the notice hides the screen, keys would act unseen: they are dropped.
      if (impl_->too_small) continue;
      return key;
    }
    switch (impl_->input.wait_round(deadline)) {
      case KeyInput::Round::kAgain: break;
      case KeyInput::Round::kDeadline: return std::nullopt;
      case KeyInput::Round::kLost: throw TerminalClosed(128 + signals::note_terminal_lost());
    }
  }
}

void PosixTerminal::tone(int hz, int centiseconds) {
  (void)centiseconds;  // the console waits out the length with next_key()
  if (hz > 40 && signals::terminal_taken()) signals::write_all(impl_->fd(), "\a");
}

void PosixTerminal::leave_message(const std::vector<std::string>& utf8_lines) {
  impl_->leave_lines = utf8_lines;
}

}  // namespace applicants
