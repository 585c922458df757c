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

// A build tree's catalogues: some language's applicants.mo under `dir`.
bool holds_catalogues(const std::filesystem::path& dir) {
  std::error_code failed;
  for (std::filesystem::directory_iterator entry(dir, failed), end; !failed && entry != end;
       entry.increment(failed)) {
    if (std::filesystem::exists(entry->path() / "LC_MESSAGES" / "applicants.mo", failed)) {
      return true;
    }
  }
  return false;
}

// Where the catalogues are: APPLICANTS_LOCALEDIR when set (the tests), else beside the
// program: in the build tree it was built in, so that a program run from there speaks the
// language too, or where it is installed (share/locale from its bin/), so that any prefix
// and any DESTDIR move them with it.
std::string catalogue_directory() {
  if (const char* dir = std::getenv("APPLICANTS_LOCALEDIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return APPLICANTS_LOCALEDIR;
  const std::filesystem::path built =
      (program.parent_path() / APPLICANTS_LOCALEDIR_IN_BUILD).lexically_normal();
  if (holds_catalogues(built)) return built.string();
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
