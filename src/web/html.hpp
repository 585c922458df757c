#pragma once
// The one place where text becomes HTML. Markup comes only from literals in the code
// (`Markup` cannot be made from a run-time string); every other text goes through text()
// or attribute(), which escape it, or cp866(), which also turns each byte into the glyph
// the screen shows for it, so no byte of a record reaches the page raw.

#include <cstdint>
#include <string>
#include <string_view>

namespace applicants::web {

struct Markup {
  // NOLINTNEXTLINE(google-explicit-constructor): literals are the point
  consteval Markup(const char* literal) : text(literal) {}
  std::string_view text;
};

class Html {
 public:
  Html& operator<<(Markup m) {
    out_ += m.text;
    return *this;
  }
  // A UTF-8 text, escaped.
  Html& text(std::string_view utf8);
  // A CP866 text, as glyphs, escaped.
  Html& cp866(std::string_view bytes);
  Html& number(std::int64_t n);
  // ` name="value"`, the value escaped.
  Html& attribute(Markup name, std::string_view utf8);
  std::string& str() { return out_; }

 private:
  std::string out_;
};

// `text` with & < > " ' as character references.
void append_escaped(std::string& out, std::string_view text);
// A CP866 text as UTF-8 glyphs: every byte as the screen shows it, control codes included.
std::string glyphs(std::string_view cp866);
// `text` percent-encoded for a URL's query: only unreserved characters stay as they are.
std::string url_encoded(std::string_view text);

}  // namespace applicants::web
