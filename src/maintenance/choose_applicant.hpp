#pragma once
// The dialogue that names one applicant, by number or by surname, for the edit and the
// deletion.

#include <functional>
#include <optional>

#include "base/base.hpp"
#include "console/console.hpp"

namespace applicants {

// Asks, in the current window from interior row 10 down, whether the applicant is known by
// number (1) or by surname (2), then reads that number or surname.
// Yields the first applicant, in stored order, that has the typed number; for a surname, the
// first applicant in stored order with the number of the first applicant that has exactly
// the typed surname (byte for byte, nothing trimmed; the empty surname too), which may be an
// earlier applicant with another surname. The place it yields is valid until `applicants`
// next changes, so the caller removes the applicant there without searching again.
// nullopt when no applicant is named: the choice was Esc, not an integer, or neither 1 nor 2
// (then nothing more is asked), the number was Esc or not an integer, or nothing matched.
// An applicant numbered 0 is a match like any other, never a stand-in for "none".
// `before_search` is called once the number or surname is read, before the search: a shared
// list catches up there.
std::optional<FoundApplicant> choose_applicant(Console& console, const ApplicantBase& applicants,
                                               const std::function<void()>& before_search);

}  // namespace applicants
