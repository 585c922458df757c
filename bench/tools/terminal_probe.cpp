// Runs the real program on a pseudo-terminal of 80x25, as a person would, and reports how
// long it took and how much memory it held at its peak:
//   terminal_probe PROGRAM DIR [RUNS]
// DIR holds the "bit.dat" the program loads at start. Two sessions, each RUNS times (5 by
// default), medians reported:
//   load   start, wait for the start-up load's message, choice 7
//   build  the same, then choice 6 (build BSTUD), a key, choice 7
//   save   the same as load, then choice 5, 2 (save bit.dat over itself), a key, choice 7;
//          reported less the load's median, as the save alone
// Beside them, in this process, the median time of reading bit.dat with std::getline and the
// file's size, so that the ratios come from the same run.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
  double seconds = 0;
  long max_rss_kb = 0;
  int status = -1;
};

// Reads what the program writes until `marker` has appeared (or the program ended).
bool read_until(int master, std::string& seen, const std::string& marker) {
  char buffer[65536];
  while (seen.find(marker) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return false;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
    // Only the tail can still hold a marker that is cut in two.
    if (seen.size() > 1 << 20) seen.erase(0, seen.size() - 4096);
  }
  return true;
}

// Reads what is left until the program has closed the terminal. A program still running 30 s
// after its last keys (it asked something the steps do not answer, such as whether to take a
// recovery file left in the directory) is told to end, and then made to.
void drain(int master, pid_t pid) {
  char buffer[65536];
  for (int sig : {SIGTERM, SIGKILL, 0}) {
    for (;;) {
      pollfd p{master, POLLIN, 0};
      const int ready = ::poll(&p, 1, 30000);
      if (ready == 0) break;
      if (ready < 0 || ::read(master, buffer, sizeof buffer) <= 0) return;
    }
    if (sig == 0) return;
    std::fprintf(stderr, "the program still runs: %s\n",
                 sig == SIGTERM ? "ending it" : "killing it");
    ::kill(pid, sig);
  }
}

void send(int master, const std::string& keys) {
  if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    std::perror("write");
  }
}

// One session: the program started in `dir`; after each marker in turn, its keys are typed.
Outcome session(const char* program, const std::string& dir,
                const std::vector<std::pair<std::string, std::string>>& steps) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const auto start = Clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  for (const auto& [marker, keys] : steps) {
    if (!read_until(master, seen, marker)) break;
    send(master, keys);
    seen.clear();
  }
  drain(master, pid);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Outcome out;
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out.max_rss_kb = usage.ru_maxrss;
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::close(master);
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double getline_seconds(const std::string& path) {
  const auto start = Clock::now();
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::size_t total = 0;
  while (std::getline(in, line)) total += line.size();
  if (total == 0) std::fprintf(stderr, "(empty file)\n");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: terminal_probe PROGRAM DIR [RUNS]\n");
    return 2;
  }
  const char* program = argv[1];
  const std::string dir = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const std::string file = dir + "/bit.dat";
  const double bytes = static_cast<double>(std::filesystem::file_size(file));

  // The message the start-up load leaves on the screen, and the build's, as UTF-8.
  const std::string loaded = "загружена";
  const std::string built = "создана";
  const std::string done = "ВЫПОЛНЕНА";
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
      modes = {{"load", {{loaded, "7\r"}}},
               {"build", {{loaded, "6\r"}, {built, " 7\r"}}},
               {"save", {{loaded, "5\r2\r"}, {done, " 7\r"}}}};

  std::vector<double> baseline;
  for (int i = 0; i < std::max(runs, 3); ++i) baseline.push_back(getline_seconds(file));
  const double getline_s = median(baseline);
  std::printf("file %.0f bytes, getline %.4f s\n", bytes, getline_s);
  double load_s = 0;
  for (const auto& [name, steps] : modes) {
    std::vector<double> times, rss;
    for (int i = 0; i < runs; ++i) {
      const Outcome o = session(program, dir, steps);
      if (o.status != 0) {
        std::fprintf(stderr, "%s: the program ended with %d\n", name.c_str(), o.status);
        return 1;
      }
      times.push_back(o.seconds);
      rss.push_back(static_cast<double>(o.max_rss_kb) * 1024.0);
    }
    double t = median(times);
    if (name == "load") load_s = t;
    if (name == "save") t -= load_s;
    const double m = median(rss);
    std::printf("%-6s %.4f s = %.2fx getline, peak RSS %.1f MB = %.2fx the file\n", name.c_str(), t,
                t / getline_s, m / 1e6, m / bytes);
  }
  return 0;
}
