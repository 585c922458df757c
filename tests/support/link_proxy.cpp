#include "support/link_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

namespace applicants::test {
namespace {

constexpr int kPairs = 64;

int connect_unix(const char* path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path, sizeof a.sun_path - 1);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool write_all(int fd, const char* p, ssize_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, static_cast<std::size_t>(n));
    if (w <= 0) return false;
    p += w;
    n -= w;
  }
  return true;
}

// A connection to the proxy and the one it made to the target for it; -1 when unused.
struct Pair {
  int client = -1;
  int server = -1;
};

// Takes a new connection and joins it to one made to the target; where either cannot be had,
// or every pair is in use, both are closed.
void accept_pair(int listener, const char* target, Pair (&pairs)[kPairs]) {
  const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  const int s = c >= 0 ? connect_unix(target) : -1;
  int k = 0;
  while (k < kPairs && pairs[k].client >= 0) ++k;
  if (c >= 0 && s >= 0 && k < kPairs) {
    pairs[k] = {c, s};
    return;
  }
  if (c >= 0) ::close(c);
  if (s >= 0) ::close(s);
}

// Passes on what each side of the pair has sent; a pair one side of which has ended, or
// cannot be written to, is closed.
void pass_on(const pollfd (&ready)[2], Pair& pair, char* buffer, std::size_t size) {
  for (int side = 0; side < 2; ++side) {
    const pollfd& q = ready[side];
    if (q.fd < 0 || !(q.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const int to = side == 0 ? pair.server : pair.client;
    const ssize_t r = ::read(q.fd, buffer, size);
    if (r <= 0 || !write_all(to, buffer, r)) {
      ::close(pair.client);
      ::close(pair.server);
      pair = Pair{};
      return;
    }
  }
}

// The child's loop; it allocates nothing, as a child of a program with threads must not.
[[noreturn]] void relay(int listener, const char* target) {
  Pair pairs[kPairs];
  char buffer[1 << 16];
  for (;;) {
    pollfd p[1 + 2 * kPairs];
    p[0] = {listener, POLLIN, 0};
    for (int k = 0; k < kPairs; ++k) {
      p[1 + 2 * k] = {pairs[k].client, POLLIN, 0};
      p[2 + 2 * k] = {pairs[k].server, POLLIN, 0};
    }
    if (::poll(p, static_cast<nfds_t>(std::size(p)), -1) < 0) continue;
    if (p[0].revents & POLLIN) accept_pair(listener, target, pairs);
    for (int k = 0; k < kPairs; ++k) {
      const pollfd ready[2] = {p[1 + 2 * k], p[2 + 2 * k]};
      pass_on(ready, pairs[k], buffer, sizeof buffer);
    }
  }
}

}  // namespace

LinkProxy::LinkProxy(const std::string& unix_socket) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (listener >= 0) ::close(listener);
    throw std::runtime_error("no port for the link proxy");
  }
  port_ = ntohs(a.sin_port);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(listener);
    throw std::runtime_error("the link proxy could not be started");
  }
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    relay(listener, unix_socket.c_str());
  }
  ::close(listener);
}

LinkProxy::~LinkProxy() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

void LinkProxy::freeze() { ::kill(pid_, SIGSTOP); }

void LinkProxy::thaw() { ::kill(pid_, SIGCONT); }

}  // namespace applicants::test
