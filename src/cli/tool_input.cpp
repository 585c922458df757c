#include "cli/tool_input.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace applicants::cli {

ByteSource::Result HandleSource::read(char* buffer, std::size_t size) {
  for (;;) {
    // A FIFO opened without waiting reads as ended while no writer has come yet, and as
    // EAGAIN while its writer is slow; poll waits for the first writer (Linux reports no
    // hang-up before one came), then for its data or its end.
    pollfd wait{handle_, POLLIN, 0};
    if (::poll(&wait, 1, -1) < 0 && errno != EINTR) return {0, errno};
    std::size_t got = 0;
    const int error = layer_.read(handle_, buffer, size, got);
    if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) return {got, error};
  }
}

ByteSource::Result TextSource::read(char* buffer, std::size_t size) {
  const std::size_t n = std::min(size, text_.size());
  std::memcpy(buffer, text_.data(), n);
  text_.remove_prefix(n);
  return {n, 0};
}

int read_to_end(ByteSource& source, std::string& out) {
  for (;;) {
    const std::size_t had = out.size();
    out.resize(had + kReadBlock);
    const ByteSource::Result got = source.read(out.data() + had, kReadBlock);
    out.resize(had + got.bytes);
    if (got.error != 0) return got.error;
    if (got.bytes == 0) return 0;
  }
}

}  // namespace applicants::cli
