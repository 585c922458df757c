#include "cli/language.hpp"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/messages.hpp"

namespace applicants::cli {
namespace {

// Where the catalogues are: APPLICANTS_LOCALEDIR when set (a build tree, the tests), else the
// installed place beside the program, so any prefix and any DESTDIR move it with the binary.
std::string catalogue_directory() {
  if (const char* dir = std::getenv("APPLICANTS_LOCALEDIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return APPLICANTS_LOCALEDIR;
  return (program.parent_path() / APPLICANTS_LOCALEDIR_FROM_BINDIR).lexically_normal().string();
}

}  // namespace

void use_users_language() {
  std::setlocale(LC_MESSAGES, "");
  const std::string dir = catalogue_directory();
  ::bindtextdomain(kTextDomain, dir.c_str());
  // The locale's character type stays C's (ASCII), so each catalogue is asked for UTF-8
  // outright; glibc's own, of strerror, too, or its Russian would come out as '?'.
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
  ::bind_textdomain_codeset("libc", "UTF-8");
}

void use_program_language() { std::setlocale(LC_MESSAGES, "C"); }

}  // namespace applicants::cli
