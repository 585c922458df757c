#pragma once
// A record's 16-bit integer in decimal, stored two digits at a time from a table of the
// hundred pairs: std::to_chars counts the digits first and then divides once per digit, and
// a save and an export write five integers a record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace applicants {

// The longest form, "-32768".
inline constexpr std::size_t kDecimalBound = 6;

namespace decimal_detail {
inline constexpr std::array<char, 200> kPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

inline char* put_pair(char* out, unsigned n) {
  std::memcpy(out, kPairs.data() + std::size_t{2} * n, 2);
  return out + 2;
}
}  // namespace decimal_detail

// Writes `v` at `out` as std::to_chars does ("-" and the digits, no leading zero) and returns
// the end. REQUIRES: room for kDecimalBound bytes at `out`.
inline char* write_decimal(char* out, std::int16_t v) {
  using decimal_detail::put_pair;
  // Widened first: the magnitude of -32768 is no int16_t.
  auto u = static_cast<unsigned>(v < 0 ? -static_cast<int>(v) : static_cast<int>(v));
  if (v < 0) *out++ = '-';
  if (u < 10) {
    *out++ = static_cast<char>('0' + u);
    return out;
  }
  if (u < 100) return put_pair(out, u);
  if (u < 1000) {
    *out++ = static_cast<char>('0' + u / 100);
    return put_pair(out, u % 100);
  }
  if (u < 10000) return put_pair(put_pair(out, u / 100), u % 100);
  *out++ = static_cast<char>('0' + u / 10000);
  u %= 10000;
  return put_pair(put_pair(out, u / 100), u % 100);
}

}  // namespace applicants
