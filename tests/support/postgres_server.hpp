#pragma once
// A PostgreSQL 15 server of the test's own: a cluster made by initdb in a fresh temporary
// directory, run as the unprivileged user nobody (the tests run as root, which the server
// refuses), listening only on a Unix socket in that directory under a free port number. The
// destructor stops it and removes the directory; a watchdog process does the same if the test
// program dies first, so that nothing is left behind.
//
// The cluster has the database "applicants", owned by the role applicants_owner, the roles
// applicants_operator and applicants_viewer with the rights the manual page gives them, and
// the role applicants_clerk, who logs in with the password "right" (all others are trusted
// on the socket).

#include <string>
#include <string_view>

namespace applicants::test {

class PostgresServer {
 public:
  // `durable`: commits flushed to the disk as in an office (the benchmarks); the tests do
  // without, for speed. Throws std::runtime_error when the server cannot be started.
  explicit PostgresServer(bool durable = false);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // True when this machine has the server's programs.
  static bool available();

  // A store URI for `role` on the database "applicants".
  std::string uri(std::string_view role = "applicants_owner") const;
  // Runs `sql` through psql as applicants_owner on "applicants" (as the superuser with
  // `superuser`); returns psql's output. Throws std::runtime_error when psql fails.
  std::string sql(std::string_view sql, bool superuser = false) const;

  // Stops the server (fast shutdown: sessions are ended) and starts it again.
  void stop();
  void start();

  const std::string& dir() const { return dir_; }
  int port() const { return port_; }

 private:
  void run_as_server_user(const std::string& command) const;
  void shut_down();

  std::string dir_;
  int port_ = 0;
  bool durable_ = false;
  bool running_ = false;
  int watchdog_pid_ = -1;
  int watchdog_fd_ = -1;
};

}  // namespace applicants::test
