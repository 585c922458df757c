/*
 * Builds HTML in one growing string; text(), cp866() and attribute() all pass their text through
 * append_escaped, while number() appends its digits directly.
 */
#include "web/html.hpp"

#include "text/cp866.hpp"

namespace applicants::web {

// Looks at each input byte once, so the & of a reference it writes is not escaped again: "a<b"
// gives "a&lt;b".
void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

std::string glyphs(std::string_view cp866) { return cp866::glyphs_to_utf8(cp866); }

Html& Html::text(std::string_view utf8) {
  append_escaped(out_, utf8);
  return *this;
}

Html& Html::cp866(std::string_view bytes) {
  append_escaped(out_, glyphs(bytes));
  return *this;
}

Html& Html::number(std::int64_t n) {
  out_ += std::to_string(n);
  return *this;
}

Html& Html::attribute(Markup name, std::string_view utf8) {
  out_ += ' ';
  out_ += name.text;
  out_ += "=\"";
  append_escaped(out_, utf8);
  out_ += '"';
  return *this;
}

std::string url_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that b >> 4 stays within 0 to 15 as an index into kHex: the UTF-8 bytes D0 81
    // give "%D0%81", a space "%20".
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '_' || b == '.' || b == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace applicants::web
