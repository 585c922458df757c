#pragma once
// A prompt answered right after it, as the maintenance forms ask their fields.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "console/console.hpp"

namespace applicants {

// How a form asks one field: the field's name in the record's field list (records.hpp), a
// heading written on a line of its own before the prompt (none when empty), and the prompt.
struct FieldPrompt {
  std::string_view field;
  std::string_view prompt;
  std::string_view heading = {};
};

// Writes `prompt` and reads the answer at the cursor into `field`: a text by read_text, an
// integer by read_int. False when the read fails (Esc, or not an integer), and `field` is
// then left as it was.
template <class Field>
bool prompt_into(Console& console, std::string_view prompt, Field& field) {
  static_assert(std::is_same_v<Field, std::string> || std::is_same_v<Field, std::int16_t>);
  console.write_text(prompt);
  auto answer = [&] {
    if constexpr (std::is_same_v<Field, std::string>) {
      return console.read_text();
    } else {
      return console.read_int();
    }
  }();
  if (!answer) return false;
  field = std::move(*answer);
  return true;
}

}  // namespace applicants
