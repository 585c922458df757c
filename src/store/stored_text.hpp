#pragma once
// Texts in the store are UTF-8, so that psql, sqlite3 and report tools read them: the lower
// half of CP866 as itself (control codes included), the upper half as the characters the
// screen shows for it. The two directions are inverse on every text without NUL.

#include <string>
#include <string_view>

namespace applicants::store {

std::string to_stored(std::string_view cp866);
// Appends the CP866 form of the stored text `utf8` to `out`; characters CP866 lacks (a text
// written into the store by another tool) are dropped.
void append_from_stored(std::string_view utf8, std::string& out);
std::string from_stored(std::string_view utf8);

}  // namespace applicants::store
