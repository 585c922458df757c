#pragma once
// Strict UTF-8, for what comes from outside: CSV input and the names on the command line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace applicants::cli {

// The character at `pos` of `s` and the bytes it takes, or nullopt for bytes that are not
// UTF-8: a stray continuation byte, a sequence cut short, an overlong form, a surrogate, a
// value past U+10FFFF. REQUIRES: pos < s.size().
std::optional<char32_t> decode_utf8(std::string_view s, std::size_t pos, std::size_t& length);

// `s` for a message on a terminal: its characters as they are, but every control code and
// every byte that is not UTF-8 written as \xNN, so no byte acts on the terminal.
std::string printable(std::string_view s);

}  // namespace applicants::cli
