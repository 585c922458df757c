#include "base/load_save.hpp"

namespace abit {

// Placeholders until the data files land.
void startup_load(Console&, ApplicantBase& applicants) { base_clear(applicants); }
void load_menu(Console&, Bases&) {}
void save_menu(Console&, Bases&) {}

}  // namespace abit
