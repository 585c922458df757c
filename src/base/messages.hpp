#pragma once
// The words of the command line and the tools in the user's language: English in the source,
// other languages in the "applicants" catalogue, looked up by GNU gettext. xgettext collects
// the strings handed to the short names below, so they are defined for .cpp files only (the
// name `_` means other things elsewhere): include this from no header.
// A message with values names them "{0}", "{1}", ... so that a language may order them as its
// sentences need; numbers are counted with P_, which picks the plural form of the language.

#include <libintl.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace applicants {

inline constexpr const char* kTextDomain = "applicants";

inline const char* translated(const char* english) {
  // gettext's answer for "" is the catalogue's header, never a message.
  return *english == '\0' ? english : ::dgettext(kTextDomain, english);
}

inline const char* translated(const char* singular, const char* plural, unsigned long n) {
  return ::dngettext(kTextDomain, singular, plural, n);
}

// `pattern` with each "{N}" replaced by values[N]; any other brace is kept as it is.
inline std::string worded(std::string_view pattern,
                          std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0' &&
        pattern[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(pattern[i + 1] - '0');
      if (n < values.size()) {
        out += *(values.begin() + n);
        i += 2;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace applicants

// The name gettext's tools and every GNU program use, reserved or not.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
#define _(english) ::applicants::translated(english)
// A message kept in a table and translated where it is shown, with _() on the table's entry.
#define N_(english) english
#define P_(singular, plural, n) ::applicants::translated(singular, plural, n)
