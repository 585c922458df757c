#pragma once
// The dialogue that names one applicant, by number or by surname, for the edit and the
// deletion.

#include <cstdint>
#include <optional>

#include "base/base.hpp"
#include "console/console.hpp"

namespace abit {

// Asks, in the current window from interior row 10 down, whether the applicant is known by
// number (1) or by surname (2), then reads that number or surname.
// Yields the number of the first applicant, in stored order, that has the typed number or
// exactly the typed surname (byte for byte, nothing trimmed; the empty surname too).
// nullopt when no applicant is named: the choice was Esc, not an integer, or neither 1 nor 2
// (then nothing more is asked), the number was Esc or not an integer, or nothing matched.
// An applicant numbered 0 is a match like any other, never a stand-in for "none".
std::optional<std::int16_t> choose_applicant(Console& console, const ApplicantBase& applicants);

}  // namespace abit
