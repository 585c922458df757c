#include "store/stored_text.hpp"

#include <algorithm>

#include "terminal/cp866.hpp"

namespace applicants::store {

std::string to_stored(std::string_view cp866) {
  if (std::all_of(cp866.begin(), cp866.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(cp866);
  }
  return cp866::text_to_utf8(cp866);
}

void append_from_stored(std::string_view utf8, std::string& out) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char c = utf8[pos];
    if (static_cast<unsigned char>(c) < 0x80) {  // ASCII, by far the most frequent and the cheapest
      out += c;
      ++pos;
      continue;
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
