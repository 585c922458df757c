#pragma once
// What the operator is shown of a change the list could not make as asked: the conflict
// window (and the list catches up), the window of a change kept while the store is away, or
// the one of a change this login may not make. Nothing for a change made.

#include "console/console.hpp"
#include "console/store_windows.hpp"
#include "list/applicant_list.hpp"

namespace applicants {

// True when the change was made.
inline bool show_outcome(Console& console, ApplicantList& list, ApplicantList::Outcome outcome) {
  switch (outcome) {
    case ApplicantList::Outcome::kDone: return true;
    case ApplicantList::Outcome::kConflict:
      report_conflict(console);
      list.catch_up();
      return false;
    case ApplicantList::Outcome::kKept: report_no_link(console, list.cause()); return false;
    case ApplicantList::Outcome::kNoRight: report_no_right(console); return false;
  }
  return false;
}

}  // namespace applicants
