/*
 * Runs a throwaway PostgreSQL cluster for tests. The constructor makes the directory, forks the
 * watchdog, then runs initdb, writes the login rules, starts the server and creates the roles and
 * the database. The server's own programs go through run_as_server_user, while sql calls psql
 * directly; both end in shell, which throws on failure. shut_down undoes it all, for the
 * destructor as well as for a constructor that fails halfway.
 */
#include "support/postgres_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace applicants::test {
namespace {

constexpr const char* kBin = "/usr/lib/postgresql/15/bin";
// nobody and nogroup: the user the server runs as.
constexpr int kServerUser = 65534;

// A port number no one listens on now.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  // The port stays 0 in the zeroed address, which lets the kernel pick a free one; getsockname
  // then reads the choice back.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    if (fd >= 0) ::close(fd);
    return 54321;
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

// Quotes a text for the shell. Within single quotes every character stands for itself, so a quote
// has to close the string, add an escaped quote and open it again: it's becomes 'it'\''s'. This
// also lets a command with quoted paths be quoted once more as a whole.
std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a shell command; returns its output, or throws with it when it fails.
std::string shell(const std::string& command) {
  // Standard error joins the output so that the exception can carry the tool's own message.
  std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + command);
  std::string out;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) {
    out.append(buffer.data(), n);
  }
  const int status = ::pclose(p);
  if (status != 0) throw std::runtime_error(command + " failed: " + out);
  return out;
}

// Default privileges reach only tables created later by applicants_owner, and only in the current
// database. So \c must come before them, and they must be in place before that role creates its
// tables.
const char* kSetUp = R"sql(
CREATE ROLE applicants_owner LOGIN;
CREATE ROLE applicants_operator LOGIN;
CREATE ROLE applicants_viewer LOGIN;
CREATE ROLE applicants_clerk LOGIN PASSWORD 'right';
CREATE DATABASE applicants OWNER applicants_owner;
\c applicants
GRANT CREATE ON SCHEMA public TO applicants_owner;
ALTER DEFAULT PRIVILEGES FOR ROLE applicants_owner IN SCHEMA public
  GRANT SELECT, INSERT, DELETE ON TABLES TO applicants_operator, applicants_clerk;
ALTER DEFAULT PRIVILEGES FOR ROLE applicants_owner IN SCHEMA public
  GRANT SELECT ON TABLES TO applicants_viewer;
)sql";

}  // namespace

bool PostgresServer::available() {
  return std::filesystem::exists(std::string(kBin) + "/initdb") &&
         std::filesystem::exists("/usr/bin/setpriv");
}

PostgresServer::PostgresServer(bool durable) : durable_(durable) {
  // mkdtemp replaces the X characters in place, so the string must be writable and holds the real
  // name afterwards.
  std::string templ = (std::filesystem::temp_directory_path() / "applicants_pg_XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("no temporary directory");
  dir_ = templ;
  port_ = free_port();

  // The watchdog: waits on a pipe whose writing end only this process holds; when the end
  // closes without a word (the test program died), it stops the server and removes the
  // directory.
  int fds[2];
  // Without O_CLOEXEC the server and other programs started later would inherit the writing end,
  // and the watchdog would not see it close when the test program dies.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  // Put together before the fork, so the child need not build strings. The semicolon before rm
  // removes the directory even when the stop fails, for instance because no server is running.
  const std::string cleanup = "setpriv --reuid=" + std::to_string(kServerUser) +
                              " --regid=" + std::to_string(kServerUser) + " --clear-groups " +
                              kBin + "/pg_ctl -D " + shell_quoted(dir_ + "/data") +
                              " -m immediate stop >/dev/null 2>&1; rm -rf " + shell_quoted(dir_);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Out of the test's process group, deaf to the signals that end it: a test run stopped
    // with ^C or a kill of its group still leaves no server behind.
    ::setsid();
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, SIG_IGN);
    ::close(fds[1]);
    // With the child's own writing end closed, read gives 1 for the byte sent by shut_down and 0
    // when the test program is gone. Only the byte skips the cleanup.
    char c = 0;
    const ssize_t n = ::read(fds[0], &c, 1);
    if (n == 1) ::_exit(0);
    ::execl("/bin/sh", "sh", "-c", cleanup.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  watchdog_pid_ = pid;
  watchdog_fd_ = fds[1];

  try {
    // mkdtemp makes a directory only its owner may enter, so the server's user must own it before
    // initdb runs.
    if (::chown(dir_.c_str(), kServerUser, kServerUser) != 0) {
      throw std::runtime_error("cannot give " + dir_ + " to the server's user");
    }
    run_as_server_user(std::string(kBin) + "/initdb -D " + shell_quoted(dir_ + "/data") +
                       " -U postgres -A trust -E UTF8 --locale=C -N >/dev/null");
    {
      // The server takes the first line that matches, so the clerk's password rule must stand
      // before the general trust rule. The file replaces the one from initdb and has to be ready
      // before the start.
      std::ofstream hba(dir_ + "/data/pg_hba.conf", std::ios::trunc);
      hba << "local all applicants_clerk scram-sha-256\n"
          << "local all all trust\n";
    }
    start();
    sql(kSetUp, true);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the cleanup is made here.
    shut_down();
    throw;
  }
}

PostgresServer::~PostgresServer() { shut_down(); }

// Stops the server, removes the directory and only then dismisses the watchdog, which thus still
// covers a death in between. Each step checks and resets its own state, so a second call does
// nothing.
void PostgresServer::shut_down() {
  if (running_) {
    try {
      run_as_server_user(std::string(kBin) + "/pg_ctl -D " + shell_quoted(dir_ + "/data") +
                         " -m immediate stop >/dev/null");
    } catch (const std::exception&) {
    }
    running_ = false;
  }
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  dir_.clear();
  if (watchdog_fd_ >= 0) {
    // The byte tells the watchdog to exit without cleaning up; the wait after it leaves no zombie
    // process.
    const char done = 'q';
    (void)!::write(watchdog_fd_, &done, 1);
    ::close(watchdog_fd_);
    watchdog_fd_ = -1;
    ::waitpid(watchdog_pid_, nullptr, 0);
  }
}

void PostgresServer::run_as_server_user(const std::string& command) const {
  // The command is quoted as one word for the outer shell, so its redirections are carried out by
  // the inner sh, already under the server's user.
  shell("setpriv --reuid=" + std::to_string(kServerUser) + " --regid=" +
        std::to_string(kServerUser) + " --clear-groups sh -c " + shell_quoted(command));
}

void PostgresServer::start() {
  std::string options =
      "-k " + dir_ + " -p " + std::to_string(port_) + " -c listen_addresses= -c max_connections=40";
  if (!durable_) options += " -c fsync=off -c synchronous_commit=off";
  // With -w pg_ctl returns once the server takes connections, so sql can follow at once. The log
  // file given by -l keeps the server from holding the pipe that shell reads to its end.
  run_as_server_user(std::string(kBin) + "/pg_ctl -D " + shell_quoted(dir_ + "/data") + " -l " +
                     shell_quoted(dir_ + "/log") + " -w -t 60 -o " + shell_quoted(options) +
                     " start >/dev/null");
  running_ = true;
}

void PostgresServer::stop() {
  run_as_server_user(std::string(kBin) + "/pg_ctl -D " + shell_quoted(dir_ + "/data") +
                     " -m fast -w stop >/dev/null");
  // Reached only when the stop succeeded; after a failure running_ stays true and shut_down tries
  // again.
  running_ = false;
}

std::string PostgresServer::uri(std::string_view role) const {
  // libpq takes a host that begins with a slash as the directory of the Unix socket; the port
  // selects the socket file in it.
  return "postgresql:///applicants?host=" + dir_ + "&port=" + std::to_string(port_) +
         "&user=" + std::string(role);
}

std::string PostgresServer::sql(std::string_view statement, bool superuser) const {
  const std::string file = dir_ + "/statement.sql";
  {
    // A script file spares the statement any shell quoting and may hold psql commands such as \c.
    // The block closes it, and so flushes it, before psql reads it.
    std::ofstream out(file, std::ios::trunc);
    out << statement;
  }
  // The superuser connects to the postgres database because applicants does not exist yet when the
  // constructor runs kSetUp.
  const std::string who =
      superuser ? "-U postgres -d postgres" : "-U applicants_owner -d applicants";
  // ON_ERROR_STOP makes psql stop at the first failing statement with a nonzero status, which
  // shell turns into an exception.
  return shell("psql -X -q -At -v ON_ERROR_STOP=1 -h " + shell_quoted(dir_) + " -p " +
               std::to_string(port_) + " " + who + " -f " + shell_quoted(file));
}

}  // namespace applicants::test
