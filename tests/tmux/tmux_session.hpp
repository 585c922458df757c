#pragma once
// Real-terminal tests: the built program in a tmux pane of its own.
//
// A TmuxSession starts a private tmux server (its own socket, `tmux -L`), with one window of
// 25 rows by 80 columns (no status line) running the program through tty_launcher, which
// gives the program the terminal's foreground as a shell would and records how it ended.
// Keys go in as raw bytes, so ";" and Cyrillic UTF-8 arrive exactly as typed. The screen
// comes back as text lines and as cells with their colours. Destroying the session kills
// the program's process group if it still runs, then its own server, and removes its
// temporary files.
//
// Nothing here sleeps for a fixed time: every wait polls the pane until its condition holds
// or a bounded timeout passes, so a slow machine (a sanitizer build) only takes longer.
//
//   applicants::tmux::TmuxSession s;                        // program in a fresh empty directory
//   ASSERT_TRUE(s.wait_for_text("=>"));
//   s.type("7\r");
//   auto status = s.wait_exit();                      // nullopt on timeout
//   EXPECT_EQ(status->code, 0);

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace applicants::tmux {

using namespace std::chrono_literals;

// Generous, because a sanitizer build on a loaded machine starts slowly; a passing test
// never waits this long.
inline constexpr std::chrono::milliseconds kDefaultTimeout = 15s;

// The line the launcher prints before starting the program: once the program has given the
// terminal back, the screen shows it again.
inline constexpr std::string_view kBanner = "[launcher] the screen before the program";

// Bytes of common keys as a terminal in normal cursor mode sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r", kEsc = "\x1b", kTab = "\t", kBackspace = "\x7f",
                                  kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C",
                                  kLeft = "\x1b[D", kHome = "\x1b[H", kEnd = "\x1b[F",
                                  kDel = "\x1b[3~", kF8 = "\x1b[19~", kF10 = "\x1b[21~";
}  // namespace keys

// A colour as the pane holds it.
struct Color {
  enum class Kind { kDefault, kAnsi, kRgb };
  Kind kind = Kind::kDefault;
  int value = 0;  // kAnsi: 0..255; kRgb: 0xRRGGBB
  friend bool operator==(const Color&, const Color&) = default;
};

struct Style {
  Color fg;
  Color bg;
  bool bold = false;
  bool reverse = false;
  friend bool operator==(const Style&, const Style&) = default;
};

struct CapturedCell {
  std::string glyph;  // one character, UTF-8
  Style style;
};

// The pane's screen at one moment.
class Capture {
 public:
  // Parses `capture-pane -p -e` output: text with SGR sequences, one line per row. The
  // style carries on from one line to the next, as tmux writes it.
  static Capture parse(std::string_view escaped);

  int rows() const { return static_cast<int>(cells_.size()); }
  // Row `row` as UTF-8 text. tmux leaves out erased cells at the end of a line, so a row
  // may be shorter than the pane.
  std::string line(int row) const;
  // `len` characters from `col`; missing cells count as blanks.
  std::string text(int row, int col, int len) const;
  // Whether any row holds `utf8`.
  bool contains(std::string_view utf8) const;
  // The cell, or nullptr where tmux left it out.
  const CapturedCell* cell(int row, int col) const;
  // The PC attribute (background << 4 | foreground) the cell's colours stand for, in any of
  // the program's colour modes (exact VGA RGB, 16 ANSI colours, 8 with bold for bright);
  // nullopt for a missing cell or a colour that is not one of the PC's.
  std::optional<std::uint8_t> pc_attr(int row, int col) const;
  // All rows joined by '\n', for failure messages.
  std::string dump() const;

 private:
  std::vector<std::vector<CapturedCell>> cells_;
};

// How the program ended, as the launcher recorded it.
struct ExitStatus {
  bool exited = false;        // false: killed by a signal
  int code = -1;              // exit status when exited
  int signal = 0;             // signal number when killed
  bool tty_restored = false;  // the terminal's modes after the end equal those before
};

class TmuxSession {
 public:
  struct Options {
    // Where the program runs; empty: a new empty directory, removed afterwards.
    std::filesystem::path working_dir;
    // Set for the program, whatever the test's own environment holds (an empty `term`
    // leaves TERM unset). NO_COLOR, APPLICANTS_COLORS and ABITUR_COLORS are unset unless
    // given in `env`. HOME is an empty directory of the session's unless given in `env`.
    std::string term = "tmux-256color";
    std::optional<std::string> colorterm = "truecolor";
    std::vector<std::pair<std::string, std::string>> env;
    int rows = 25;
    int cols = 80;
    std::string program = APPLICANTS_BINARY;
    std::vector<std::string> args;
    // The program's limit on its address space in bytes (RLIMIT_AS), when set.
    std::optional<std::uint64_t> address_space_limit;
    // false: `program` is the pane's own process, as the shell of a terminal window is,
    // without tty_launcher; how it ends is then not recorded (wait_exit() times out), and
    // its pid is what someone writes into pid_file().
    bool launcher = true;
  };

  // Starts the server and the program. Throws std::runtime_error when tmux cannot start.
  TmuxSession();
  explicit TmuxSession(Options options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types bytes into the pane (UTF-8 text, control bytes, escape sequences).
  void type(std::string_view bytes);
  // Pastes bytes as a terminal does: inside the bracketed-paste marks while what runs in the
  // pane has asked for them, as they are otherwise.
  void paste(std::string_view bytes);

  Capture capture() const;
  std::vector<std::string> screen_lines() const;

  // Polls until `done` holds for the screen; false after `timeout`.
  bool wait_until(const std::function<bool(const Capture&)>& done,
                  std::chrono::milliseconds timeout = kDefaultTimeout) const;
  // Polls until some row shows `utf8`.
  bool wait_for_text(std::string_view utf8,
                     std::chrono::milliseconds timeout = kDefaultTimeout) const;
  // Polls until no row shows `utf8`.
  bool wait_for_no_text(std::string_view utf8,
                        std::chrono::milliseconds timeout = kDefaultTimeout) const;

  // Waits for the program's end; nullopt when it still runs after `timeout`.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = kDefaultTimeout) const;
  // What the program wrote on standard error so far.
  std::string program_stderr() const;
  // The program's process id (waits for it to start); -1 when it never did.
  pid_t program_pid(std::chrono::milliseconds timeout = kDefaultTimeout) const;
  // The address space the program holds (VmSize) in bytes; 0 when it cannot be read.
  std::uint64_t program_address_space() const;
  // Sends `sig` to the program.
  void signal_program(int sig) const;
  // Closes the pane and with it the program's terminal, as a dropped connection does (the
  // launcher may go with it, so wait_exit() may never learn how the program ended).
  void hang_up() const;
  // Ends the tmux server, and with it every pane's terminal, as quitting a terminal emulator
  // does.
  void kill_server() const;
  // Waits until the program's process is gone (or a zombie); false after `timeout`.
  bool wait_program_gone(std::chrono::milliseconds timeout = kDefaultTimeout) const;

  // A tmux format of the pane, e.g. "#{alternate_on}" (1 while the program's alternate
  // screen is shown), "#{cursor_flag}", "#{wrap_flag}".
  std::string pane_format(std::string_view format) const;
  // Resizes the window (the program gets SIGWINCH).
  void resize(int rows, int cols) const;

  const std::filesystem::path& working_dir() const { return working_dir_; }
  // Where program_pid() reads the program's process id.
  const std::filesystem::path& pid_file() const { return pid_file_; }

 private:
  // Runs tmux on this session's socket; returns its standard output. Throws on failure
  // when `check` is set.
  std::string tmux(std::vector<std::string> args, bool check = true) const;
  // Kills the process group of the program, should it still run (a test that failed, or a
  // program that hangs on its way out), so that no program outlives its test.
  void end_program_group() const;

  std::string socket_;
  std::filesystem::path root_;         // temporary files of this session
  std::filesystem::path working_dir_;  // the program's directory
  std::filesystem::path status_file_, stderr_file_, pid_file_;
  bool server_started_ = false;
  pid_t pane_pid_ = -1;  // the pane's own process, the leader of the program's session
};

// A new empty directory, removed with all it holds at destruction: a working directory a
// test fills (a data file) before it starts the program there.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a program with no standard input; returns its exit status (-1 when it could not
// run) and standard output.
std::pair<int, std::string> run_command(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& unset_env = {});

}  // namespace applicants::tmux
