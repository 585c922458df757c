#pragma once
// Correction-menu choice 1: new values for every field of one applicant but its number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/base.hpp"
#include "console/console.hpp"
#include "list/applicant_list.hpp"

namespace applicants {

// Opens the edit window, names an applicant with choose_applicant, shows its current values
// and reads eight answers; an empty answer keeps the old value. On success the old record is
// removed and the new one appended, so the applicant becomes the last of the base, and the
// reminder to save follows. Any failure (nothing named, Esc at a prompt, a numeric answer
// that is not an integer) ends the edit silently with the base exactly as it was. Always
// removes its window before returning.
// The change goes through `list`. With a store, the list catches up before the search, the
// change is committed there first and no reminder to save follows; a record another operator
// changed or removed meanwhile gets the conflict window instead.
void edit_applicant(Console& console, ApplicantList& list);

// The old text for an empty answer (no characters at all); otherwise the answer as typed.
std::string keep_text(std::string_view answer, std::string_view old_text);

// The old value for an empty answer; otherwise the answer by the conversion of read_int.
// nullopt when a non-empty answer is not an integer in the 16-bit range.
std::optional<std::int16_t> keep_number(std::string_view answer, std::int16_t old_value);

}  // namespace applicants
