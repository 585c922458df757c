/*
 * Starts a program in a child process with a controlled environment and collects its output and
 * exit status. The parent prepares the arguments, home directory and pipes before the fork; the
 * child sets its limits, variables and descriptors, then executes the program. The parent reads
 * both pipes to their end and only then waits for the child.
 */
#include "support/program_run.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>

namespace applicants::test {
namespace {

std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

ProgramOutcome run_program(const std::string& binary, std::vector<std::string> args,
                           const ProgramRun& run) {
  args.insert(args.begin(), binary);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // These pointers lead into the strings of args, which must stay unchanged until execv.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string own_home;
  if (!run.home) {
    own_home = (std::filesystem::temp_directory_path() / "applicants-home-XXXXXX").string();
    if (!::mkdtemp(own_home.data())) throw std::runtime_error("mkdtemp failed");
  }
  // Removes the temporary home however the parent leaves the function. With a home given by the
  // caller own_home is empty, and nothing is removed.
  struct RemoveHome {
    const std::string& path;
    ~RemoveHome() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  } remove_home{own_home};
  const std::string home = run.home ? *run.home : own_home;
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    if (run.memory != 0) {
      const rlimit limit{run.memory, run.memory};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (run.store_env) {
      ::setenv("APPLICANTS_STORE", run.store_env->c_str(), 1);
    } else {
      ::unsetenv("APPLICANTS_STORE");
    }
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) ::unsetenv(name);
    ::setenv("LANG", run.language.c_str(), 1);
    if (run.own_catalogues) {
      ::unsetenv("APPLICANTS_LOCALEDIR");
    } else {
      ::setenv("APPLICANTS_LOCALEDIR", APPLICANTS_TEST_LOCALEDIR, 1);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  ProgramOutcome o;
  // Draining comes before waitpid, since a child blocked on a full pipe would never exit. The end
  // is seen only because the parent has closed its own write ends.
  o.out = drain(out[0]);
  o.err = drain(err[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  // A program killed by SIGKILL (9) gives 137; one that could not be executed gives 127.
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return o;
}

}  // namespace applicants::test
