#pragma once
// Correction-menu choice 2: the form in which new applicants are typed one after another.

#include "base/base.hpp"
#include "console/console.hpp"
#include "list/applicant_list.hpp"

namespace applicants {

// Opens the entry window and reads applicants until the operator answers the question after
// one with the capital Н. Each applicant goes to the end of the base as soon as its third
// mark is read, before the question. A failed read (Esc, or no integer where one is asked)
// drops only the applicant being typed, with no message, and the form asks for a fresh one
// below the text already on the window. Ends with the reminder to save; removes its window.
// The applicants go through `list`. With a store, each applicant is committed where the form
// stores it, and no reminder to save follows.
void enter_applicants(Console& console, ApplicantList& list);

}  // namespace applicants
