#pragma once
// The language of the command line's messages: the user's, as LANG, LC_ALL and LC_MESSAGES
// name it, for the tools; the program's own words for the full-screen program, whose screen
// texts are fixed.

namespace applicants::cli {

// Messages in the user's language from here on, written as UTF-8. Only the messages follow
// the locale: the character type and the numbers stay the C locale's, so bytes, number forms
// and the terminal are the same in every language.
void use_users_language();

// The messages of the C locale again, the system's reasons (strerror) included: the full-
// screen program words everything itself.
void use_program_language();

}  // namespace applicants::cli
