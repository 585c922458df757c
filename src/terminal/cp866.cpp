#include "terminal/cp866.hpp"

namespace applicants::cp866 {

void append_utf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, encode_utf8(cp, bytes));
}

std::string glyphs_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) append_utf8(out, kGlyphs[static_cast<unsigned char>(c)]);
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
