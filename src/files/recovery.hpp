#pragma once
// Recovery files: where the bases' changes go when the program is ended from outside (a
// hang-up, a termination signal, a lost terminal) before they were saved. Each base has
// one, beside its default data file in the current directory, and never the data file
// itself: the operator decides, by loading it, whether it replaces what was saved.
//
// The name was not the operator's choice, so nothing found under it is trusted: a link
// planted there is not followed, and a directory, a device or another user's file is not
// written over. The work then goes to the first free one of the other recovery names.

#include <string>
#include <string_view>
#include <vector>

#include "base/base.hpp"
#include "base/file_layer.hpp"
#include "console/console.hpp"
#include "files/file_ledger.hpp"

namespace applicants {

inline constexpr std::string_view kApplicantRecoveryFile = "bit.dat.save";
inline constexpr std::string_view kStudentRecoveryFile = "bstud.dat.save";

// How many other names a recovery file has in each place: its name with ".1" to ".9" added.
inline constexpr int kOtherRecoveryNames = 9;

// The names a base's recovery file `name` is written under, in the order they are tried:
// `name` itself, then `name` with ".1" to ".9" added, beside it; then the same names in the
// user's home directory (FileLayer::home_directory), where there is one.
std::vector<std::string> recovery_names(std::string_view name, FileLayer& layer);

// Writes each base that holds records and has changed since it was last loaded or saved to
// its recovery file with base_save_own_file, so an older recovery file of this user's is
// replaced whole or not at all, and nothing else is. A name that is taken (a link, a
// directory, a device, a file not this user's to write) is passed over for the next one; a
// failed write moves on to the next place. Shows nothing and never throws: the program is
// ending and the terminal may be gone. Returns, for standard error once the terminal is given
// back, one UTF-8 line for each base whose work went elsewhere than its recovery file's own
// name, saying where, or could not be written anywhere.
std::vector<std::string> save_for_recovery(const Bases& bases, const FileLedger& ledger,
                                           FileLayer& layer = posix_file_layer()) noexcept;

// For each recovery file under any of its names that is a regular file of this user's, newer
// than its data file or with its data file missing (file_exists), a warning window that
// names it and the load-menu choice that loads it under that name; any key closes it. The
// files are left where they are.
void announce_recovery_files(Console& console, FileLayer& layer = posix_file_layer());

}  // namespace applicants
