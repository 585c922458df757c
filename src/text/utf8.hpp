#pragma once
// UTF-8, the encoding of the terminal, of the source code and of the operating system's texts:
// one character at a time, at compile time too (source literals are converted so).

#include <cstddef>
#include <optional>
#include <string_view>

namespace applicants {

// One character decoded from the start of a text.
struct Utf8Char {
  enum Status { kOk, kMalformed, kIncomplete };
  Status status;
  char32_t cp;  // the character, when kOk
  // kOk: the character's length. kMalformed: the bytes to drop, at least one: the broken
  // character up to the byte that broke it, which is left to start the next one.
  // kIncomplete: the whole text, the start of a character the text ends inside.
  std::size_t size;
};

// Decodes the character at the start of `text` (not empty). Only well-formed UTF-8 is a
// character: an overlong form, a surrogate or a value above U+10FFFF is malformed.
constexpr Utf8Char first_utf8_char(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {Utf8Char::kOk, b0, 1};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {Utf8Char::kMalformed, 0, 1};  // a stray continuation byte or one UTF-8 never uses
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= text.size()) return {Utf8Char::kIncomplete, 0, text.size()};
    const auto b = static_cast<unsigned char>(text[k]);
    const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return {Utf8Char::kMalformed, 0, k};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Utf8Char::kOk, cp, length};
}

// The character at `pos`, with `pos` moved past it; nullopt, with the bytes skipped, where
// the text is malformed there or ends inside a character.
constexpr std::optional<char32_t> next_utf8_char(std::string_view text, std::size_t& pos) {
  const Utf8Char c = first_utf8_char(text.substr(pos));
  pos += c.size;
  if (c.status != Utf8Char::kOk) return std::nullopt;
  return c.cp;
}

// Writes the UTF-8 form of `cp` (at most U+10FFFF) to `out`; returns its length, 1 to 4.
constexpr std::size_t encode_utf8(char32_t cp, char* out) {
  const std::size_t length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  constexpr unsigned char kLead[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
  for (std::size_t k = length - 1; k > 0; --k) {
    out[k] = static_cast<char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  out[0] = static_cast<char>(kLead[length] | cp);
  return length;
}

}  // namespace applicants
