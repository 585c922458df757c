#include "maintenance/delete_records.hpp"

#include "terminal/cp866.hpp"
#include "console/message_windows.hpp"
#include "maintenance/choose_applicant.hpp"

namespace abit {
namespace {

using namespace abit::literals;

// Removes the first applicant, in stored order, with the number the dialogue names; false
// when nothing was named. There is no confirmation before the removal.
bool delete_chosen(Console& console, ApplicantBase& applicants) {
  const auto number = choose_applicant(console, applicants);
  if (!number) return false;
  // A surname leads only to a number: an earlier applicant with that number is the one removed.
  const auto found = find_applicant_by_number(applicants, *number);
  if (found.empty()) return false;
  return base_remove(applicants, found.front());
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

}  // namespace abit
