#pragma once
// The keys typed before the program asks for them, as the key characters it reads: an
// extended key is its 0 and its scan code, which go in together or not at all.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "terminal/terminal.hpp"

namespace applicants {

class TypeAhead {
 public:
  static constexpr std::size_t kCapacity = 128;

  // Keeps `key` when there is room for all of it; a key with no room is lost.
  void push(Key key) {
    if (key.ch != 0) {
      if (chars_.size() < kCapacity) chars_.push_back(key.ch);
    } else if (chars_.size() + 2 <= kCapacity) {
      chars_.push_back(0);
      chars_.push_back(key.scan);
    }
  }
  bool empty() const { return chars_.empty(); }
  // REQUIRES: !empty().
  std::uint8_t pop() {
    const std::uint8_t ch = chars_.front();
    chars_.pop_front();
    return ch;
  }

 private:
  std::deque<std::uint8_t> chars_;
};

}  // namespace applicants
