#include "text/cp866.hpp"

#include <array>

namespace applicants::cp866 {

// The table below holds each character of the upper half in one place of its own.
static_assert([] {
  for (int b = 0x80; b < 0x100; ++b) {
    if (kGlyphs[b] < 0x80 || kGlyphs[b] >= 0x10000) return false;
  }
  return true;
}());

std::optional<std::uint8_t> upper_half_byte(char32_t cp) {
  // Every character of the upper half is below U+10000: one byte per such character, 0 for
  // none (no character of the upper half stands for byte 0).
  static const std::array<std::uint8_t, 0x10000> table = [] {
    std::array<std::uint8_t, 0x10000> t{};
    for (int b = 0x80; b < 0x100; ++b) t[kGlyphs[b]] = static_cast<std::uint8_t>(b);
    return t;
  }();
  if (cp >= table.size() || cp < 0x80 || table[cp] == 0) return std::nullopt;
  return table[cp];
}

void append_utf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, encode_utf8(cp, bytes));
}

void append_glyphs(std::string_view text, std::string& out) {
  for (const char c : text) append_utf8(out, kGlyphs[static_cast<unsigned char>(c)]);
}

std::string glyphs_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  append_glyphs(text, out);
  return out;
}

std::string text_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      append_utf8(out, kGlyphs[b]);
    }
  }
  return out;
}

std::string from_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto cp = next_utf8_char(text, pos);
    if (!cp) continue;
    if (const auto b = from_unicode(*cp)) out += static_cast<char>(*b);
  }
  return out;
}

}  // namespace applicants::cp866
