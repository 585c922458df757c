#pragma once
// Decimal numbers in control sequences (cursor rows and columns, colour numbers, sizes).

#include <charconv>
#include <limits>
#include <string>

namespace applicants {

// Appends `n` in decimal, a '-' first when negative.
inline void append_decimal(std::string& out, int n) {
  char digits[std::numeric_limits<int>::digits10 + 2];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

}  // namespace applicants
