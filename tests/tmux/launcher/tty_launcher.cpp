// Starts a program on the terminal it runs on as a shell's job control would: the program
// gets its own process group and the terminal's foreground, so a stop signal stops it (a
// program in an orphaned process group ignores SIGTSTP). Afterwards the launcher records
// how the program ended and whether the terminal's modes came back as they were, then
// stays, so the terminal keeps showing what the program left.
//
// Usage: tty_launcher --status FILE --stderr FILE [--pid FILE] [--banner TEXT]
//                     [--limit-as BYTES] -- PROGRAM [ARGUMENTS...]
//
//   --status  written once the program has ended: "exit N" or "signal N" on the first line,
//             then "tty restored" or "tty changed" (termios compared with before the start)
//   --stderr  the program's standard error
//   --pid     the program's process id, written as soon as it runs
//   --banner  a line printed before the program starts, so a test can see that the screen
//             it left is the one from before
//   --limit-as  the program's limit on its address space (RLIMIT_AS), in bytes
//
// When the program stops (SIGTSTP), the launcher takes the terminal back, prints
// "[launcher] stopped" and waits for a line "fg", then continues the program in the
// foreground. Files are written to a temporary name and renamed, so a reader never sees
// half a file.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

bool write_file(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok && ::rename(temp.c_str(), path.c_str()) == 0;
}

void say(const std::string& text) {
  [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: tty_launcher --status FILE --stderr FILE [--pid FILE] [--banner TEXT] "
               "[--limit-as BYTES] -- PROGRAM [ARGS...]\n");
  return 2;
}

// Reads one line from the terminal in the modes found at start (canonical, echoing).
std::string read_line(int tty) {
  std::string line;
  char c;
  while (::read(tty, &c, 1) == 1) {
    if (c == '\n' || c == '\r') break;
    line += c;
  }
  return line;
}

struct Options {
  std::string status_path, stderr_path, pid_path, banner, limit_as;
  std::vector<char*> program;  // null-terminated
};

// The options before "--" and the program after it; false for a command line of neither.
bool parse(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) return false;
    const std::pair<const char*, std::string*> named[] = {{"--status", &o.status_path},
                                                          {"--stderr", &o.stderr_path},
                                                          {"--pid", &o.pid_path},
                                                          {"--banner", &o.banner},
                                                          {"--limit-as", &o.limit_as}};
    std::string* value = nullptr;
    for (const auto& [name, field] : named) {
      if (arg == name) value = field;
    }
    if (!value) return false;
    *value = argv[++i];
  }
  if (i >= argc || o.status_path.empty() || o.stderr_path.empty()) return false;
  o.program.assign(argv + i, argv + argc);
  o.program.push_back(nullptr);
  return true;
}

// In the child: its own process group in the foreground, the default job-control signals, no
// core file, standard error to the file and the address-space limit; then the program.
[[noreturn]] void run_program(int tty, const Options& o) {
  ::setpgid(0, 0);
  ::tcsetpgrp(tty, ::getpgrp());
  for (const int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) ::signal(sig, SIG_DFL);
  // A test that crashes the program on purpose wants no core file.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  const int err = ::open(o.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err >= 0) {
    ::dup2(err, STDERR_FILENO);
    ::close(err);
  }
  if (!o.limit_as.empty()) {
    const rlim_t bytes = std::strtoull(o.limit_as.c_str(), nullptr, 10);
    const rlimit as{bytes, bytes};
    if (::setrlimit(RLIMIT_AS, &as) != 0) std::perror("tty_launcher: setrlimit");
  }
  ::execvp(o.program[0], o.program.data());
  std::fprintf(stderr, "tty_launcher: cannot run %s: %s\n", o.program[0], std::strerror(errno));
  ::_exit(127);
}

// Waits for the child to end; a stop gives the terminal back in the modes of the start until
// "fg" is typed. False when waiting fails.
bool wait_for(pid_t child, int tty, const termios& before, int& status) {
  for (;;) {
    const pid_t r = ::waitpid(child, &status, WUNTRACED);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::perror("tty_launcher: waitpid");
      return false;
    }
    if (!WIFSTOPPED(status)) return true;
    ::tcsetpgrp(tty, ::getpgrp());
    termios stopped{};
    ::tcgetattr(tty, &stopped);
    ::tcsetattr(tty, TCSANOW, &before);
    say(std::string("\r\n[launcher] stopped, modes ") +
        (same_modes(stopped, before) ? "restored" : "changed") + "; type fg\r\n");
    while (read_line(tty) != "fg") {
    }
    ::tcsetpgrp(tty, child);
    ::kill(-child, SIGCONT);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return usage();

  const int tty = STDIN_FILENO;
  termios before{};
  if (::tcgetattr(tty, &before) != 0) {
    std::perror("tty_launcher: standard input is not a terminal");
    return 2;
  }
  // As an interactive shell: the job-control signals are for the job, not for us.
  for (const int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) ::signal(sig, SIG_IGN);
  if (!o.banner.empty()) say(o.banner + "\r\n");

  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("tty_launcher: fork");
    return 2;
  }
  if (child == 0) run_program(tty, o);
  // Both sides set the group and the foreground, so neither order of running loses it.
  ::setpgid(child, child);
  ::tcsetpgrp(tty, child);
  if (!o.pid_path.empty()) write_file(o.pid_path, std::to_string(child) + "\n");

  int status = 0;
  if (!wait_for(child, tty, before, status)) return 2;
  ::tcsetpgrp(tty, ::getpgrp());
  termios after{};
  ::tcgetattr(tty, &after);
  std::string record = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                         : "signal " + std::to_string(WTERMSIG(status));
  record += same_modes(before, after) ? "\ntty restored\n" : "\ntty changed\n";
  write_file(o.status_path, record);
  say("[launcher] program ended\r\n");
  // Stay, so that the terminal keeps showing the screen the program left; the test ends
  // the terminal (and with it this process) when it is done.
  for (;;) ::pause();
}
