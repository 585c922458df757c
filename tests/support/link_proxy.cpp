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

// The child's loop; it allocates nothing, as a child of a program with threads must not.
[[noreturn]] void relay(int listener, const char* target) {
  int client[kPairs], server[kPairs];
  for (int k = 0; k < kPairs; ++k) client[k] = server[k] = -1;
  char buffer[1 << 16];
  for (;;) {
    pollfd p[1 + 2 * kPairs];
    int n = 0;
    p[n++] = {listener, POLLIN, 0};
    for (int k = 0; k < kPairs; ++k) {
      p[n++] = {client[k], POLLIN, 0};
      p[n++] = {server[k], POLLIN, 0};
    }
    if (::poll(p, static_cast<nfds_t>(n), -1) < 0) continue;
    if (p[0].revents & POLLIN) {
      const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      const int s = c >= 0 ? connect_unix(target) : -1;
      int k = 0;
      while (k < kPairs && client[k] >= 0) ++k;
      if (c >= 0 && s >= 0 && k < kPairs) {
        client[k] = c;
        server[k] = s;
      } else {
        if (c >= 0) ::close(c);
        if (s >= 0) ::close(s);
      }
    }
    for (int k = 0; k < kPairs; ++k) {
      for (int side = 0; side < 2; ++side) {
        const pollfd& q = p[1 + 2 * k + side];
        if (q.fd < 0 || !(q.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const int to = side == 0 ? server[k] : client[k];
        const ssize_t r = ::read(q.fd, buffer, sizeof buffer);
        if (r <= 0 || !write_all(to, buffer, r)) {
          ::close(client[k]);
          ::close(server[k]);
          client[k] = server[k] = -1;
          break;
        }
      }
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
