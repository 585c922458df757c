/*
 * Converts texts between CP866 and the UTF-8 kept in the store. Pure ASCII is copied out
 * unchanged; on the way back, ASCII and two-byte characters take short paths and the rest goes
 * through the general decoder.
 */
#include "store/stored_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/cp866.hpp"

namespace applicants::store {

std::string to_stored(std::string_view cp866) {
  if (std::all_of(cp866.begin(), cp866.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(cp866);
  }
  return cp866::text_to_utf8(cp866);
}

namespace {

// The CP866 byte of each character of a two-byte UTF-8 form (U+0080..U+07FF), 0 for none:
// the Cyrillic letters of almost every stored text, by one look-up.
const std::array<std::uint8_t, 0x800>& two_byte_table() {
  static const std::array<std::uint8_t, 0x800> table = [] {
    std::array<std::uint8_t, 0x800> t{};
    for (int b = 0x80; b < 0x100; ++b) {
      const char32_t cp = cp866::kGlyphs[static_cast<std::size_t>(b)];
      // Box-drawing characters, from U+2500, take three bytes in UTF-8; the upper bound keeps them
      // from indexing past the table.
      if (cp >= 0x80 && cp < 0x800) t[cp] = static_cast<std::uint8_t>(b);
    }
    return t;
  }();
  return table;
}

}  // namespace

void append_from_stored(std::string_view utf8, std::string& out) {
  const auto& two_byte = two_byte_table();
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[pos]);
    if (c < 0x80) {  // ASCII, the cheapest
      out += static_cast<char>(c);
      ++pos;
      continue;
    }
    // C0 and C1 could only be overlong forms of ASCII, so they are left to the decoder below.
    if (c >= 0xC2 && c <= 0xDF && pos + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[pos + 1]);
      if ((next & 0xC0) == 0x80) {
        // D0 90 gives (0x10 << 6) | 0x10 = 0x410, the Cyrillic capital A, byte 0x80. An entry of 0
        // appends nothing, yet both bytes are consumed.
        if (const std::uint8_t b = two_byte[((c & 0x1Fu) << 6) | (next & 0x3Fu)]) {
          out += static_cast<char>(b);
        }
        pos += 2;
        continue;
      }
    }
    const auto cp = next_utf8_char(utf8, pos);
    if (!cp) continue;
    if (const auto b = cp866::from_unicode(*cp)) out += static_cast<char>(*b);
  }
}

std::string from_stored(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  append_from_stored(utf8, out);
  return out;
}

}  // namespace applicants::store
