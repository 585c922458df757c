/*
 * Deletes one applicant: the dialogue finds its place in the base, and the list's removal takes
 * that place before anything else changes the base.
 */
#include "maintenance/delete_records.hpp"

#include "console/message_windows.hpp"
#include "maintenance/choose_applicant.hpp"
#include "maintenance/shared_outcome.hpp"
#include "text/cp866.hpp"

namespace applicants {

using namespace applicants::literals;

void delete_records(Console& console, ApplicantList& list) {
  console.open_window({5, colours::kDeletion, "Уничтожение записей"_cp866, kFullScreen});
  console.menu_tone();
  console.new_line();
  // Catching up runs before the search, since a base changed afterwards would invalidate the place
  // found.
  const auto chosen = choose_applicant(console, list.base(), [&] { list.catch_up(); });
  // Esc, a non-integer and an unmatched number or surname all end here.
  if (!chosen) {
    report_error(console);
  } else if (show_outcome(console, list, list.remove(chosen->place))) {
    report_done(console);
  }
  console.remove_window();
}

}  // namespace applicants
