#pragma once
// What the program says on standard error, once the terminal is given back, of the work it
// put into recovery files: UTF-8 lines in the command line's words.

#include <string>
#include <vector>

#include "files/file_ledger.hpp"

namespace applicants {

// "applicants: the unsaved applicants are in PATH" (", not in NAME" when it is another name
// than the recovery file's own), or "... could not be written to NAME or any other recovery
// name", with " (FILE: reason)" of the last failure where there was one.
std::string kept_work_line(const KeptWork& kept);
std::vector<std::string> kept_work_lines(const std::vector<KeptWork>& kept);

// Why work went under no name: "FILE: reason" of the last failure, "out of memory", or ""
// when every name was taken.
std::string why_not_kept(const KeptWork& kept);

}  // namespace applicants
