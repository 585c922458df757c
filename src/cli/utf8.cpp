/*
 * Decodes UTF-8 strictly and uses that decoder to make text printable in messages. decode_utf8
 * takes the length and the smallest allowed value from the lead byte, and printable escapes
 * whatever it rejects.
 */
#include "cli/utf8.hpp"

#include <cstdio>

namespace applicants::cli {

std::optional<char32_t> decode_utf8(std::string_view s, std::size_t pos, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  std::size_t n = 0;
  char32_t cp = 0;
  char32_t least = 0;
  // C0 and C1 are left out because they could only begin overlong forms, and F5 and above would
  // pass U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1F, least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (s.size() - pos < n) return std::nullopt;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: D0 90 gives 0x10, then 0x10 << 6 | 0x10 = 0x410.
    cp = (cp << 6) | (b & 0x3F);
  }
  // `least` catches overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  length = n;
  return cp;
}

std::string printable(std::string_view s) {
  std::string out;
  for (std::size_t pos = 0; pos < s.size();) {
    std::size_t length = 1;
    const auto cp = decode_utf8(s, pos, length);
    const bool control = !cp || *cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F);
    if (!control) {
      out.append(s.substr(pos, length));
      pos += length;
      continue;
    }
    // A decoded control character has all its bytes escaped: U+0085 becomes \xC2\x85.
    for (const char c : s.substr(pos, cp ? length : 1)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      out += escaped;
    }
    pos += cp ? length : 1;
  }
  return out;
}

}  // namespace applicants::cli
