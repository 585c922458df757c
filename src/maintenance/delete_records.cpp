#include "maintenance/delete_records.hpp"

#include "console/message_windows.hpp"
#include "maintenance/choose_applicant.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;

// Removes the applicant the dialogue names, at the place where it found it; false when
// nothing was named. There is no confirmation before the removal.
bool delete_chosen(Console& console, ApplicantBase& applicants) {
  const auto chosen = choose_applicant(console, applicants);
  if (!chosen) return false;
  base_remove(applicants, chosen->place);
  return true;
}

}  // namespace

void delete_records(Console& console, ApplicantBase& applicants) {
  console.open_window({5, colours::kDeletion, "Уничтожение записей"_cp866, kFullScreen});
  console.menu_tone();
  console.new_line();
  if (delete_chosen(console, applicants)) {
    report_done(console);
  } else {
    report_error(console);
  }
  console.remove_window();
}

}  // namespace applicants
