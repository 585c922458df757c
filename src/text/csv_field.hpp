#pragma once
// One text field of a CSV row (RFC 4180), as the CSV export and the web view's CSV both write
// it, so that the two never quote differently.

#include <string>
#include <string_view>

namespace applicants::csv {

// Appends `text` to `out`, in double quotes (each quote doubled) where the delimiter, a quote,
// or a line end inside it, or a space at either edge, would otherwise be misread.
inline void append_field(std::string& out, std::string_view text, char delimiter) {
  const char specials[] = {delimiter, '"', '\n', '\r'};
  const bool quote =
      text.find_first_of(std::string_view(specials, sizeof specials)) != std::string_view::npos ||
      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace applicants::csv
