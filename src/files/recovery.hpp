#pragma once
// Recovery files: where work not saved goes when the program is about to lose it (ended from
// outside: a hang-up, a termination signal, a lost terminal; choice 7; a load that clears a
// base). Each base has its own names, beside its default data file in the current directory,
// and never the data file itself: the operator decides, by loading it, whether it replaces
// what was saved. On a shared store the applicants are the store's: what this program could
// not commit goes to a file of its own, as the changes they are, for a later start on the
// same store to commit.
//
// A recovery file never replaces another: one not yet loaded may be the only copy of some
// operator's work, another program's written at the same moment included. Each write takes
// the first of the names that nothing has, in one step (FileLayer::rename_new).
//
// The names were not the operator's choice, so nothing found under them is trusted: a link
// planted there is not followed, and a directory, a device or another user's file is not
// written over, read or announced.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.hpp"
#include "base/file_layer.hpp"
#include "console/console.hpp"
#include "files/file_ledger.hpp"
#include "list/applicant_list.hpp"

namespace applicants {

inline constexpr std::string_view kApplicantRecoveryFile = "bit.dat.save";
inline constexpr std::string_view kStudentRecoveryFile = "bstud.dat.save";
// The changes a program on a shared store could not commit.
inline constexpr std::string_view kChangesRecoveryFile = "bit.dat.changes";

// How many other names a recovery file has in each place: its name with ".1" to ".99" added.
inline constexpr int kOtherRecoveryNames = 99;

// The names a base's recovery file `name` is written under, in the order they are tried:
// `name` itself, then `name` with ".1" to ".99" added, beside it; then the same names in the
// user's home directory (FileLayer::home_directory), where there is one.
std::vector<std::string> recovery_names(std::string_view name, FileLayer& layer);

// Writes each base that holds records and has changed since it was last loaded or saved to
// the first free one of its recovery names (base_save_new_file). A name that is taken is
// passed over for the next one; a failed write moves on to the next place. Shows nothing and
// never throws: the program is ending and the terminal may be gone. Returns, for standard
// error once the terminal is given back, where each base written went, or that it could not
// be written anywhere.
std::vector<KeptWork> save_for_recovery(const Bases& bases, const FileLedger& ledger,
                                        FileLayer& layer = posix_file_layer()) noexcept;

// Before a load clears `base`: records it holds that no file does go to its recovery file as
// at the end of a run, with nothing shown; where they went is noted in `ledger`
// (FileLedger::kept). Never throws.
void keep_before_clearing(const ApplicantBase& base, FileLedger& ledger,
                          FileLayer& layer = posix_file_layer()) noexcept;
void keep_before_clearing(const StudentBase& base, FileLedger& ledger,
                          FileLayer& layer = posix_file_layer()) noexcept;

// The changes still waiting in `list`'s outbox, each with its token, and the store's name,
// into the first free one of the changes file's names. nullopt when none waits; else where
// they went, or why they could not go anywhere. Shows nothing and never throws.
std::optional<KeptWork> save_waiting_changes(const ApplicantList& list,
                                             FileLayer& layer = posix_file_layer()) noexcept;

// Reads a changes file as save_waiting_changes wrote it: the store's name and the changes.
// nullopt when it is not one, or is cut short.
struct WaitingChanges {
  std::string store;
  std::vector<ApplicantList::WaitingChange> changes;
};
std::optional<WaitingChanges> read_waiting_changes(const std::string& path,
                                                   FileLayer& layer = posix_file_layer());

// At the start on a shared store: each changes file of this user's written for the same
// store is offered with a question; Д commits its changes (a conflict or a refusal is
// shown as at any commit, a change that reached the store before is not made again) and
// removes the file once nothing of it waits; Н or Esc leaves it. Returns the files whose
// changes were taken and still wait: they are this run's own, to be removed once the
// waiting changes are written elsewhere at the end.
std::vector<std::string> offer_waiting_changes(Console& console, ApplicantList& list,
                                               FileLayer& layer = posix_file_layer());

// For each recovery file under any of its names that is a regular file of this user's, a
// warning window that names it and the load-menu choice that loads it under that name; any
// key closes it. On a shared store (`shared`) the applicants' file is named without that
// choice, which would replace the shared list; without one, a changes file is named too, for
// a start on its store. The files are left where they are.
void announce_recovery_files(Console& console, bool shared = false,
                             FileLayer& layer = posix_file_layer());

}  // namespace applicants
