#pragma once
// Recovery files: where the bases' changes go when the program is ended from outside (a
// hang-up, a termination signal, a lost terminal) before they were saved. Each base has
// one, beside its default data file in the current directory, and never the data file
// itself: the operator decides, by loading it, whether it replaces what was saved.

#include <string_view>

#include "base/base.hpp"
#include "base/file_layer.hpp"
#include "console/console.hpp"
#include "files/file_ledger.hpp"

namespace applicants {

inline constexpr std::string_view kApplicantRecoveryFile = "bit.dat.save";
inline constexpr std::string_view kStudentRecoveryFile = "bstud.dat.save";

// Writes each base that holds records and has changed since it was last loaded or saved to
// its recovery file, with base_save, so an older recovery file is replaced whole or not at
// all. Shows nothing and never throws: the program is ending and the terminal may be gone.
void save_for_recovery(const Bases& bases, const FileLedger& ledger,
                       FileLayer& layer = posix_file_layer()) noexcept;

// For each recovery file newer than its data file, or whose data file is missing, a warning
// window that names it and the load-menu choice that loads it under that name; any key
// closes it. The files are left where they are.
void announce_recovery_files(Console& console, FileLayer& layer = posix_file_layer());

}  // namespace applicants
