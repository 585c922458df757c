#pragma once
// The operator's side of the data files: the start-up load, the load menu and the save menu.
// Each successful load or save is noted in the FileLedger: the base is then what the disk
// holds, and the file is remembered as it stood, so that a later save can tell when another
// program has written it since.

#include <string_view>

#include "base/base.hpp"
#include "base/file_layer.hpp"
#include "console/console.hpp"
#include "files/file_ledger.hpp"
#include "list/applicant_list.hpp"

namespace applicants {

// The default data files, in the current directory.
inline constexpr std::string_view kApplicantFile = "bit.dat";
inline constexpr std::string_view kStudentFile = "bstud.dat";

// The start-up load of the applicants, through `list`. Without a store: clears them and loads
// "bit.dat" when it exists ("*База загружена*" at interior row 21, column 30); otherwise the
// start-up error window for the length of the error tone. A directory of that name counts as
// no file. A "bit.dat" that cannot be read to its end, that may not be read, or that is not a
// regular file (a pipe, a device) ends the program (fatal_error with the fault's number; the
// detail names the file, the line and what was expected there, or the reason).
// With a store: the shared list read from it, then "*База загружена*" as above; throws
// store::StoreError when the store cannot be read.
void startup_load(Console& console, ApplicantList& list, FileLedger& ledger,
                  FileLayer& layer = posix_file_layer());

// Main-menu choice 4: the load window, open until its choice 5. The applicants change through
// `list`, the students in `students`. A load clears the chosen base first; a file that is
// missing gives report_file_missing, one that cannot be read to its end, may not be read or is
// not a regular file an error window naming the error number, the file and the line or the
// reason, and leaves the base empty. Never ends the program.
// When the list is the cache of a store, choices 1 and 2 read the file apart, and only after
// "Заменить общую базу" / "записями файла?" is answered Д does the shared list become the
// file's records, in one transaction; Н or Esc changes nothing.
void load_menu(Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list,
               FileLayer& layer = posix_file_layer());

// Main-menu choice 5: the save window, for one choice.
void save_menu(Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list,
               FileLayer& layer = posix_file_layer());

// The save command of one save-menu choice (1..5), in the save window. When another program
// has written the file since this run loaded or saved it, a question window asks first
// whether to replace it; "no" leaves the file and the bases as they are and shows nothing
// more. A save that fails shows report_error with the error number and leaves the bases and
// the old file as they were. Never ends the program.
void perform_save(Console& console, StudentBase& students, FileLedger& ledger, ApplicantList& list,
                  int choice, FileLayer& layer = posix_file_layer());

}  // namespace applicants
