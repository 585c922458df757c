/*
 * Runs one round of waiting: the port is waited on, what it reads goes to the decoder, and the
 * result says whether to look again. A round hands out no key itself, so the caller takes queued
 * keys first. The time of the last byte ties the steps together: reading sets it, and both timeout
 * and expiry count from it.
 */
#include "terminal/key_input.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

namespace applicants {

int KeyInput::timeout_ms(std::optional<Clock::time_point> deadline, Clock::time_point now) const {
  std::optional<Clock::time_point> wake_at = deadline;
  if (decoder_.incomplete()) {
    const auto expire_at = last_byte_ + KeyDecoder::kEscapeWait;
    // The earlier moment wins: with the deadline 500 ms off and the last byte 10 ms old, the wait
    // is 30 ms.
    if (!wake_at || expire_at < *wake_at) wake_at = expire_at;
  }
  if (!wake_at) return -1;
  // Rounded up, so the wait never ends before the deadline.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now).count();
  // An overdue moment gives 0, since a negative timeout would wait without end.
  return static_cast<int>(std::clamp<long long>(ms, 0, 1'000'000));
}

KeyInput::Read KeyInput::read_step(const InputPort::Ready& ready) {
  char buffer[4096];
  const long n = port_.read(buffer, sizeof buffer);
  if (n > 0) {
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    last_byte_ = Clock::now();
    empty_reads_ = 0;
    return Read::kBytes;
  }
  // EIO once hung up; or readable, yet at its end for good.
  const bool read_failed = n < 0 && errno != EINTR && errno != EAGAIN;
  const bool at_end = n == 0 && (ready.closed || ++empty_reads_ > kMaxEmptyReads);
  return read_failed || at_end ? Read::kLost : Read::kNothing;
}

bool KeyInput::expire_step(Clock::time_point now) {
  if (!decoder_.incomplete() || now < last_byte_ + KeyDecoder::kEscapeWait) return false;
  decoder_.expire();
  return decoder_.has_key();
}

KeyInput::Round KeyInput::wait_round(std::optional<Clock::time_point> deadline) {
  const std::optional<InputPort::Ready> ready = port_.wait(timeout_ms(deadline, Clock::now()));
  if (!ready) return Round::kLost;
  Read read = Read::kNothing;
  // Input comes before the hang-up, so bytes still unread at a hang-up are decoded first.
  if (ready->input) {
    read = read_step(*ready);
    if (read == Read::kLost) return Round::kLost;
  } else if (ready->closed) {
    return Round::kLost;
  }
  if (decoder_.has_key()) return Round::kAgain;
  const auto now = Clock::now();
  // Bytes that just came restart the escape's time.
  if (read != Read::kBytes && expire_step(now)) return Round::kAgain;
  if (deadline && now >= *deadline) return Round::kDeadline;
  return Round::kAgain;
}

}  // namespace applicants
