#pragma once
// A TCP relay from a port on 127.0.0.1 to a Unix socket, in a child process of its own, that a
// test stops (SIGSTOP) to freeze the network path: connections stay open, the kernel goes on
// taking what is sent, and nothing is answered or closed, as when a router on the way hangs.

#include <sys/types.h>

#include <string>

namespace applicants::test {

class LinkProxy {
 public:
  // Throws std::runtime_error when it cannot be started.
  explicit LinkProxy(const std::string& unix_socket);
  ~LinkProxy();
  LinkProxy(const LinkProxy&) = delete;
  LinkProxy& operator=(const LinkProxy&) = delete;

  int port() const { return port_; }
  void freeze();
  void thaw();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace applicants::test
