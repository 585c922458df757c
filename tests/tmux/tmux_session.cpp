/*
 * Runs a program in a tmux server of its own and lets a test type to it, read its screen and learn
 * how it ended. The constructor lays out a temporary directory, builds one long `env` command line
 * and starts a detached session with it; the later tmux requests go through tmux() and
 * run_command() to the same private socket. Screens come back as text with escapes, which
 * Capture::parse() turns into rows of styled cells, and the wait functions poll until a condition
 * holds or time runs out. Exit status, process id and standard error travel through files under
 * root_, whose paths the launcher is given. The destructor needs those files, so it removes the
 * directory last.
 */
#include "tmux/tmux_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace applicants::tmux {
namespace {

constexpr auto kPollInterval = 20ms;

// The VGA text palette, by PC colour index.
constexpr std::array<int, 16> kVga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// ANSI colour order (red, green, blue from bit 0) to the PC's (blue, green, red).
int pc_from_ansi(int ansi) {
  // Bits 0 and 2 change places, while green (2) and brightness (8) stay: ANSI 3, red and green,
  // becomes 4 | 2 = 6, and ANSI 6 becomes 2 | 1 = 3.
  return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2) | (ansi & 8);
}

// The palette index 0 to 15 of a colour, or nothing where the PC has no equal: the terminal's
// default, an indexed colour above 15, or an RGB value that is not exactly in kVga.
std::optional<int> pc_colour(const Color& c, bool bold_brightens) {
  switch (c.kind) {
    case Color::Kind::kRgb:
      for (int i = 0; i < 16; ++i) {
        if (kVga[static_cast<std::size_t>(i)] == c.value) return i;
      }
      return std::nullopt;
    case Color::Kind::kAnsi:
      if (c.value > 15) return std::nullopt;
      // Bold lifts only the eight dark colours: bold ANSI 3 gives 6 | 8 = 14. Values 8 to 15
      // already carry the bright bit.
      return pc_from_ansi(c.value) | (bold_brightens && c.value < 8 ? 8 : 0);
    case Color::Kind::kDefault: break;
  }
  return std::nullopt;
}

// The numbers of an SGR's parameters; an empty one is 0.
std::vector<int> sgr_numbers(std::string_view params) {
  std::vector<int> p;
  // -1 means that no digit has been seen since the last separator. So "1;;31" gives 1, 0, 31, and
  // empty parameters give a single 0, which makes a bare ESC [ m a reset.
  int value = -1;
  for (const char c : params) {
    if (c == ';' || c == ':') {
      p.push_back(value < 0 ? 0 : value);
      value = -1;
    } else if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
    }
  }
  p.push_back(value < 0 ? 0 : value);
  return p;
}

// An extended colour after p[i] (38 or 48): "5;N" or "2;R;G;B". The parameters it took.
std::size_t set_extended(Color& target, const std::vector<int>& p, std::size_t i) {
  // With p = {38, 5, 12} and i = 0 the colour becomes ANSI 12 and the result is 2. The size checks
  // come first, so a sequence cut short leaves the target as it was and takes nothing.
  if (i + 2 < p.size() && p[i + 1] == 5) {
    target = {Color::Kind::kAnsi, p[i + 2]};
    return 2;
  }
  if (i + 4 < p.size() && p[i + 1] == 2) {
    target = {Color::Kind::kRgb, (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4]};
    return 4;
  }
  return 0;
}

// Applies the plain parameter `v` (neither 38 nor 48).
void apply_plain_sgr(Style& style, int v) {
  if (v == 0) {
    style = Style{};
  } else if (v == 1 || v == 22) {
    style.bold = v == 1;
  } else if (v == 7 || v == 27) {
    style.reverse = v == 7;
  } else if (v >= 30 && v <= 37) {
    style.fg = {Color::Kind::kAnsi, v - 30};
  } else if (v >= 90 && v <= 97) {
    style.fg = {Color::Kind::kAnsi, v - 90 + 8};
  } else if (v == 39) {
    style.fg = {};
  } else if (v >= 40 && v <= 47) {
    style.bg = {Color::Kind::kAnsi, v - 40};
  } else if (v >= 100 && v <= 107) {
    style.bg = {Color::Kind::kAnsi, v - 100 + 8};
  } else if (v == 49) {
    style.bg = {};
  }
}

void apply_sgr(Style& style, std::string_view params) {
  const std::vector<int> p = sgr_numbers(params);
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == 38 || p[i] == 48) {
      // Steps over the colour's own numbers; otherwise the 5 of "38;5;1" would be skipped as
      // unknown but the 1 would switch bold on. The loop's ++i then passes the 38 or 48 itself.
      i += set_extended(p[i] == 38 ? style.fg : style.bg, p, i);
    } else {
      apply_plain_sgr(style, p[i]);
    }
  }
}

// The byte count is judged from the lead byte alone: 0xD0, which begins many Cyrillic letters,
// gives 2. A stray continuation byte (0x80 to 0xBF) gives 1, so the parser still moves on.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string unique_socket() {
  // The process id keeps test processes running side by side apart, and the counter keeps apart
  // the sessions within one process.
  static std::atomic<int> counter{0};
  return "applicants-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::filesystem::path make_temp_dir() {
  std::string name = (std::filesystem::temp_directory_path() / "applicants-tmux-XXXXXX").string();
  // mkdtemp() writes the chosen name over the X's in place, so `name` must be a modifiable string
  // and holds the real path afterwards.
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary directory");
  }
  return name;
}

}  // namespace

namespace {

// The index after the escape sequence at `i` of `escaped`, whose colours, if it sets any, go
// into `style`: a CSI (SGR read, others skipped), an OSC (a hyperlink: up to BEL or ST), or
// any other two-byte escape.
std::size_t after_escape(std::string_view escaped, std::size_t i, Style& style) {
  // A CSI ends at the first byte from 0x40 to 0x7E. The '[' lies in that range too, which is why
  // the search starts at i + 2, after it.
  const auto final_byte = [](char c) { return c >= 0x40 && c <= 0x7E; };
  const char kind = i + 1 < escaped.size() ? escaped[i + 1] : '\0';
  std::size_t j = i + 2;
  if (kind == '[') {
    while (j < escaped.size() && !final_byte(escaped[j])) ++j;
    if (j < escaped.size() && escaped[j] == 'm') apply_sgr(style, escaped.substr(i + 2, j - i - 2));
    // For a sequence without an end this is one past the text's size. Callers must compare with
    // `<`, as parse() does, and not test for equality.
    return j + 1;
  }
  if (kind != ']') return i + 2;
  const auto ends_osc = [&](std::size_t k) {
    return escaped[k] == '\a' ||
           (escaped[k] == 0x1B && k + 1 < escaped.size() && escaped[k + 1] == '\\');
  };
  while (j < escaped.size() && !ends_osc(j)) ++j;
  // BEL is one byte long and ST (ESC and a backslash) is two. An unfinished OSC also takes the
  // second branch and so ends the parse.
  return j < escaped.size() && escaped[j] == '\a' ? j + 1 : j + 2;
}

}  // namespace

Capture Capture::parse(std::string_view escaped) {
  Capture capture;
  capture.cells_.emplace_back();
  // Kept outside the loop, so a colour set on one row holds on the following rows until another
  // SGR changes it.
  Style style;
  std::size_t i = 0;
  while (i < escaped.size()) {
    const auto b = static_cast<unsigned char>(escaped[i]);
    if (b == '\n') {
      capture.cells_.emplace_back();
      ++i;
    } else if (b == 0x1B) {
      i = after_escape(escaped, i, style);
    } else {
      // Limits a character cut off at the end of the input to the bytes that are there, so i never
      // passes the end here.
      const std::size_t len = std::min(utf8_length(b), escaped.size() - i);
      capture.cells_.back().push_back({std::string(escaped.substr(i, len)), style});
      i += len;
    }
  }
  // The output ends with a line break: no row after it.
  if (!capture.cells_.empty() && capture.cells_.back().empty()) capture.cells_.pop_back();
  return capture;
}

std::string Capture::line(int row) const {
  std::string out;
  if (row < 0 || row >= rows()) return out;
  for (const auto& c : cells_[static_cast<std::size_t>(row)]) out += c.glyph;
  return out;
}

std::string Capture::text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len; ++c) {
    // A captured row may be shorter than the pane. Cells beyond its end count as blanks, so the
    // result has `len` glyphs even there.
    const CapturedCell* cell = this->cell(row, c);
    out += cell ? cell->glyph : " ";
  }
  return out;
}

bool Capture::contains(std::string_view utf8) const {
  // Each row is searched by itself: text that wraps from one row to the next is not found.
  for (int r = 0; r < rows(); ++r) {
    if (line(r).find(utf8) != std::string::npos) return true;
  }
  return false;
}

// The pointer leads into this Capture's own cells and must not outlive it; take care with a
// temporary returned by TmuxSession::capture().
const CapturedCell* Capture::cell(int row, int col) const {
  if (row < 0 || row >= rows() || col < 0) return nullptr;
  const auto& cells = cells_[static_cast<std::size_t>(row)];
  return static_cast<std::size_t>(col) < cells.size() ? &cells[static_cast<std::size_t>(col)]
                                                      : nullptr;
}

std::optional<std::uint8_t> Capture::pc_attr(int row, int col) const {
  const CapturedCell* c = cell(row, col);
  if (c == nullptr) return std::nullopt;
  // Only the foreground is brightened by bold. Bold ANSI 3 on ANSI 4 gives 14 and 1, thus the
  // attribute 0x1E. The reverse flag is not applied here; it stays readable in the cell's style.
  const auto fg = pc_colour(c->style.fg, c->style.bold);
  const auto bg = pc_colour(c->style.bg, false);
  if (!fg || !bg) return std::nullopt;
  return static_cast<std::uint8_t>((*bg << 4) | *fg);
}

std::string Capture::dump() const {
  std::string out;
  for (int r = 0; r < rows(); ++r) {
    out += line(r);
    out += '\n';
  }
  return out;
}

// Gives the exit status and the standard output of argv, which must not be empty. The status is -1
// if the pipe or the fork failed or a signal ended the child, and 127 if the command could not be
// executed. Standard error stays the caller's.
std::pair<int, std::string> run_command(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& unset_env) {
  int out_pipe[2];
  if (::pipe(out_pipe) != 0) return {-1, {}};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return {-1, {}};
  }
  if (pid == 0) {
    const int null_in = ::open("/dev/null", O_RDONLY);
    // With no input of the caller's to read, the command can neither wait for the keyboard nor
    // swallow what was meant for the test.
    if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    for (const auto& name : unset_env) ::unsetenv(name.c_str());
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // These pointers borrow the strings of argv, which live until the exec. execvp() wants
    // non-const pointers but does not write through them.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  // The output is read to its end before waiting: a child with more output than the pipe holds
  // would block, and waitpid() would never return. The end shows only because the parent has
  // closed its own writing side.
  std::string output;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(out_pipe[0]);
  int status = 0;
  // Without the retry an interrupted wait would leave status at 0, which reads as a successful
  // exit.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

ScratchDir::ScratchDir() : path_(make_temp_dir()) {}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TmuxSession::TmuxSession() : TmuxSession(Options{}) {}

TmuxSession::TmuxSession(Options options) : socket_(unique_socket()) {
  root_ = make_temp_dir();
  working_dir_ = options.working_dir;
  // A directory given by the caller remains the caller's. Only the default one lies under root_
  // and goes with it in the destructor.
  if (working_dir_.empty()) {
    working_dir_ = root_ / "work";
    std::filesystem::create_directory(working_dir_);
  }
  status_file_ = root_ / "status";
  stderr_file_ = root_ / "stderr";
  pid_file_ = root_ / "pid";
  const auto config = root_ / "tmux.conf";
  {
    // No status line (the pane is the whole window), the pane kept after its process ends.
    // (window-size manual would be apt, but makes tmux 3.3's server die at start; with no
    // client attached the size given to new-session holds anyway.)
    std::ofstream conf(config);
    conf << "set -g status off\n"
            "set -g remain-on-exit on\n"
            "set -s escape-time 0\n";
  }

  // A home of its own, so that no recovery file left in the real one (or by another test) is
  // announced at the program's start; a HOME in `env` comes later and wins.
  const auto home = root_ / "home";
  std::filesystem::create_directory(home);
  std::vector<std::string> command = {"env"};
  // The variables are first removed and then set only from the options, so the program's colours
  // do not depend on the environment of whoever runs the tests, nor on the TERM that tmux gives
  // its panes.
  for (const char* name : {"NO_COLOR", "APPLICANTS_COLORS", "ABITUR_COLORS", "COLORTERM", "TERM"}) {
    command.insert(command.end(), {"-u", name});
  }
  command.push_back("HOME=" + home.string());
  if (!options.term.empty()) command.push_back("TERM=" + options.term);
  if (options.colorterm) command.push_back("COLORTERM=" + *options.colorterm);
  for (const auto& [name, value] : options.env) command.push_back(name + '=' + value);
  // The three files are named to the launcher alone. Without it wait_exit() and program_pid() find
  // nothing and end by their timeouts.
  if (options.launcher) {
    for (const std::string& part :
         {std::string(APPLICANTS_LAUNCHER), std::string("--status"), status_file_.string(),
          std::string("--stderr"), stderr_file_.string(), std::string("--pid"), pid_file_.string(),
          std::string("--banner"), std::string(kBanner)}) {
      command.push_back(part);
    }
    if (options.address_space_limit) {
      command.push_back("--limit-as");
      command.push_back(std::to_string(*options.address_space_limit));
    }
    command.push_back("--");
  }
  command.push_back(options.program);
  for (const auto& a : options.args) command.push_back(a);

  // -f puts this configuration in place of the user's own, and -d starts the session without a
  // terminal to attach to.
  std::vector<std::string> args = {"-f",          config.string(),
                                   "new-session", "-d",
                                   "-s",          "applicants",
                                   "-x",          std::to_string(options.cols),
                                   "-y",          std::to_string(options.rows),
                                   "-c",          working_dir_.string()};
  args.insert(args.end(), command.begin(), command.end());
  server_started_ = true;
  tmux(args);
  // A failed query prints nothing, which atol() turns into 0; end_program_group() takes that as no
  // known pane and kills nothing.
  pane_pid_ = static_cast<pid_t>(
      std::atol(tmux({"display-message", "-p", "-t", "applicants", "#{pane_pid}"}, false).c_str()));
}

TmuxSession::~TmuxSession() {
  // A server that will not die is left to its socket's own timeout: a destructor may not throw.
  try {
    // Goes before kill-server, which merely hangs up the pane's terminal: a program that ignores
    // the hangup would live on after the test.
    end_program_group();
    if (server_started_) tmux({"kill-server"}, false);
  } catch (...) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string TmuxSession::tmux(std::vector<std::string> args, bool check) const {
  // -u: the pane's text comes back as UTF-8 whatever the test's locale says.
  std::vector<std::string> argv = {"tmux", "-u", "-L", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  // Both variables are dropped so that a test started from inside another tmux is not taken for a
  // part of that one.
  auto [status, output] = run_command(argv, {"TMUX", "TMUX_PANE"});
  if (check && status != 0) {
    std::string joined;
    for (const auto& a : args) joined += " " + a;
    throw std::runtime_error("tmux failed (status " + std::to_string(status) + "):" + joined);
  }
  return output;
}

void TmuxSession::type(std::string_view bytes) {
  if (bytes.empty()) return;
  std::vector<std::string> args = {"send-keys", "-t", "applicants", "-H"};
  char hex[3];
  for (const char c : bytes) {
    // Hexadecimal keeps tmux from reading key names into the text: "7\r" is sent as 37 and 0d. The
    // cast matters for bytes from 0x80 on, which as negative numbers would print as ffffffd0 and
    // be cut to "ff".
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    args.emplace_back(hex);
  }
  tmux(args);
}

void TmuxSession::paste(std::string_view bytes) {
  tmux({"set-buffer", "-b", "applicants-paste", std::string(bytes)});
  // -p: the marks where asked for; -r: line ends as they are; -d: the buffer goes.
  tmux({"paste-buffer", "-p", "-r", "-d", "-b", "applicants-paste", "-t", "applicants"});
}

Capture TmuxSession::capture() const {
  return Capture::parse(tmux({"capture-pane", "-p", "-e", "-t", "applicants"}));
}

std::vector<std::string> TmuxSession::screen_lines() const {
  std::vector<std::string> lines;
  std::istringstream in(tmux({"capture-pane", "-p", "-t", "applicants"}));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool TmuxSession::wait_until(const std::function<bool(const Capture&)>& done,
                             std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition is tried before the clock is looked at, so even a zero timeout gets one look
    // at the screen.
    if (done(capture())) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool TmuxSession::wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout) const {
  return wait_until([&](const Capture& c) { return c.contains(utf8); }, timeout);
}

bool TmuxSession::wait_for_no_text(std::string_view utf8, std::chrono::milliseconds timeout) const {
  return wait_until([&](const Capture& c) { return !c.contains(utf8); }, timeout);
}

std::optional<ExitStatus> TmuxSession::wait_exit(std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(status_file_)) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
  std::istringstream in(read_file(status_file_));
  // The file is read as four words: how the program ended, the exit code or signal number, a word
  // that is passed over, and the terminal's state. A first word other than "exit" means a signal.
  std::string how, tty_word, tty_state;
  int number = -1;
  in >> how >> number >> tty_word >> tty_state;
  ExitStatus status;
  status.exited = how == "exit";
  if (status.exited) {
    status.code = number;
  } else {
    status.signal = number;
  }
  status.tty_restored = tty_state == "restored";
  return status;
}

std::string TmuxSession::program_stderr() const { return read_file(stderr_file_); }

pid_t TmuxSession::program_pid(std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(pid_file_)) {
    if (std::chrono::steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(kPollInterval);
  }
  return static_cast<pid_t>(std::atol(read_file(pid_file_).c_str()));
}

std::uint64_t TmuxSession::program_address_space() const {
  const pid_t pid = program_pid();
  if (pid <= 0) return 0;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // "VmSize:" is 7 characters long; strtoull() skips the blanks after it and stops at the unit.
    // The kernel counts in units of 1024 bytes, so 2048 there gives 2097152.
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  }
  return 0;
}

void TmuxSession::signal_program(int sig) const {
  const pid_t pid = program_pid();
  // The check is vital: program_pid() gives -1 on timeout, and kill(-1, sig) would signal every
  // process the user may signal.
  if (pid > 0) ::kill(pid, sig);
}

// The result is not checked, as the pane or the whole server may already be gone.
void TmuxSession::hang_up() const { tmux({"kill-pane", "-t", "applicants"}, false); }

void TmuxSession::kill_server() const { tmux({"kill-server"}, false); }

void TmuxSession::end_program_group() const {
  // Reads the file without waiting for it, so that a destructor is not held up. A missing file
  // reads as empty text and gives 0, which ends the function below.
  const long pid = std::atol(read_file(pid_file_).c_str());
  if (pane_pid_ <= 0 || pid <= 0) return;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!stat || !std::getline(stat, text)) return;
  // "pid (name) state ppid pgrp session ...": the fields after the name's closing parenthesis.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return;
  std::istringstream fields(text.substr(close + 1));
  char state = 0;
  long parent = 0, group = 0, session = 0;
  // For "1234 (name) S 1200 1234 1200" the group is 1234 and the session 1200: it is killed if the
  // file says 1234 and the pane's process is 1200. A zombie has already ended and is left alone.
  if (!(fields >> state >> parent >> group >> session) || state == 'Z') return;
  // Only the group the program leads in this pane's session: a process id written long ago
  // may name someone else's process by now.
  if (group != pid || session != pane_pid_) return;
  ::kill(static_cast<pid_t>(-group), SIGKILL);
}

bool TmuxSession::wait_program_gone(std::chrono::milliseconds timeout) const {
  // The timeout counts anew for each of the two stages, the wait for the process id and the wait
  // for the end, so the call may take twice as long.
  const pid_t pid = program_pid(timeout);
  if (pid <= 0) return false;
  const auto end = std::chrono::steady_clock::now() + timeout;
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  for (;;) {
    std::ifstream stat(stat_path);
    std::string text;
    // No readable entry in /proc means that the process has ended and its parent has collected it.
    if (!stat || !std::getline(stat, text)) return true;
    // "pid (name) S ...": the state follows the name's closing parenthesis.
    const auto close = text.rfind(')');
    const bool zombie =
        close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
    // A zombie counts as gone: it runs no more and merely waits for its parent to collect its
    // status.
    if (zombie) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string TmuxSession::pane_format(std::string_view format) const {
  // tmux ends its answer with a line break; it is stripped below so that callers can compare the
  // value directly, as with "1".
  std::string out = tmux({"display-message", "-p", "-t", "applicants", std::string(format)});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void TmuxSession::resize(int rows, int cols) const {
  tmux({"resize-window", "-t", "applicants", "-x", std::to_string(cols), "-y",
        std::to_string(rows)});
}

}  // namespace applicants::tmux
