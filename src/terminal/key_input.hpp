#pragma once
// The key wait of the POSIX terminal in three steps: waiting for bytes (or a wake-up, or the
// time a lone Esc or the caller's deadline falls due), reading them into the key decoder,
// and expiring a sequence the terminal left unfinished. The descriptors sit behind
// InputPort, so a test can play a terminal no real one is: one that says it has input and
// keeps returning nothing.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "terminal/key_decoder.hpp"
#include "terminal/terminal.hpp"

namespace applicants {

// The terminal's input descriptor and the wake-up of the signal handlers.
class InputPort {
 public:
  struct Ready {
    bool input = false;   // read() will not block: bytes, or the terminal's end
    bool closed = false;  // the terminal hung up, or its descriptor is no longer good
  };

  virtual ~InputPort() = default;

  // Waits up to `timeout_ms` (-1: without end) for input or a wake-up, consuming the
  // wake-up. A signal cutting the wait short is a wake-up. nullopt when the wait itself
  // fails.
  virtual std::optional<Ready> wait(int timeout_ms) = 0;

  // As read(2): the number of bytes read, 0 at the end, -1 with errno set.
  virtual long read(char* buffer, std::size_t size) = 0;
};

class KeyInput {
 public:
  // What one round of waiting came to.
  enum class Round {
    kAgain,     // keys may be decoded, or a signal may want acting on: look again
    kDeadline,  // the caller's deadline passed with no key
    kLost,      // the terminal is gone (a hang-up, a read error, an end for good)
  };

  // Reads that find nothing, in a row, after the wait said there was input, before the
  // terminal counts as gone; a terminal past its end would otherwise be waited on in a busy
  // loop.
  static constexpr int kMaxEmptyReads = 100;

  // `erase` is the terminal's erase character (KeyDecoder). `port` outlives this.
  KeyInput(std::uint8_t erase, InputPort& port) : decoder_(erase), port_(port) {}

  // The oldest key decoded and not yet taken.
  std::optional<Key> take_key() { return decoder_.next(); }

  // Waits until bytes come, a wake-up, an unfinished sequence's expiry or `deadline`
  // (without end when nullopt), and decodes what came.
  Round wait_round(std::optional<Clock::time_point> deadline);

 private:
  enum class Read { kBytes, kNothing, kLost };

  // The poll timeout in milliseconds for `deadline` and a pending escape; -1 for none.
  int timeout_ms(std::optional<Clock::time_point> deadline, Clock::time_point now) const;
  Read read_step(const InputPort::Ready& ready);
  // A sequence unfinished kEscapeWait after its last byte becomes what it can be (a lone
  // Esc); true when that gave a key.
  bool expire_step(Clock::time_point now);

  KeyDecoder decoder_;
  InputPort& port_;
  Clock::time_point last_byte_{};
  int empty_reads_ = 0;  // reads in a row that found nothing
};

}  // namespace applicants
