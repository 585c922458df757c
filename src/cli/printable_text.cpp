/*
 * Walks the text one UTF-8 character at a time, copying what can be shown and spelling the rest
 * out byte by byte.
 */
#include "cli/printable_text.hpp"

#include <cstdio>

#include "text/utf8.hpp"

namespace applicants::cli {

std::string printable(std::string_view s) {
  std::string out;
  for (std::size_t pos = 0; pos < s.size();) {
    const Utf8Char c = first_utf8_char(s.substr(pos));
    const bool ok = c.status == Utf8Char::kOk;
    const std::size_t length = ok ? c.size : 1;
    // U+0085 is valid UTF-8 yet a control, so it comes out as \xC2\x85.
    const bool control = !ok || c.cp < 0x20 || (c.cp >= 0x7F && c.cp <= 0x9F);
    if (!control) {
      out.append(s.substr(pos, length));
      pos += length;
      continue;
    }
    for (const char byte : s.substr(pos, length)) {
      char escaped[8];
      // Without the cast a negative char would widen to FFFFFFC2 instead of C2.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
      out += escaped;
    }
    pos += length;
  }
  return out;
}

}  // namespace applicants::cli
