/*
 * Maps between CP866 bytes and Unicode through kGlyphs. Going out, a text either becomes the glyph
 * of each byte or keeps its lower half as it is; coming back, each decoded character is looked up
 * by code point and dropped if it has no byte.
 */
#include "terminal/cp866.hpp"

#include <algorithm>
#include <utility>

namespace applicants::cp866 {

std::optional<std::uint8_t> upper_half_byte(char32_t cp) {
  using Entry = std::pair<char32_t, std::uint8_t>;
  static const std::array<Entry, 128> table = [] {
    std::array<Entry, 128> t{};
    for (int b = 0x80; b < 0x100; ++b) {
      t[b - 0x80] = {kGlyphs[b], static_cast<std::uint8_t>(b)};
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  // Pairs compare by code point first, and 0 is below every stored byte (0x80 and up), so the
  // search lands on the entry for cp if there is one.
  const auto it = std::lower_bound(table.begin(), table.end(), Entry{cp, 0});
  if (it == table.end() || it->first != cp) return std::nullopt;
  return it->second;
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
    // Nothing else in the loop moves pos, so it must advance on broken input too.
    const auto cp = next_utf8_char(text, pos);
    if (!cp) continue;
    if (const auto b = from_unicode(*cp)) out += static_cast<char>(*b);
  }
  return out;
}

}  // namespace applicants::cp866
