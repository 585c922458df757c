/*
 * Turns the ledger's records of work put into recovery files into text for standard error, one
 * line a record. A record that was written yields its path; one that was not yields the name it
 * should have had and, where a failure is noted, the reason, which why_not_kept() also gives to
 * callers directly.
 */
#include "app/kept_work_words.hpp"

#include <string_view>

#include "cli/status_words.hpp"
#include "files/recovery.hpp"

namespace applicants {
namespace {

// A path from the environment (the home directory) may hold anything: it goes to standard
// error with its control bytes shown as "?".
std::string printable(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    // Without the cast, where char is signed, a UTF-8 byte such as 0xD0 would be -48, below 0x20,
    // and Cyrillic paths would turn into question marks.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

std::string_view records_of(const KeptWork& kept) {
  // Any name but the students' recovery file counts as the applicants', so a further base would
  // need its own case here.
  return kept.name == kStudentRecoveryFile ? "students (BSTUD)" : "applicants";
}

}  // namespace

std::string kept_work_line(const KeptWork& kept) {
  const std::string head = "applicants: the unsaved " + std::string(records_of(kept));
  if (kept.written()) {
    std::string line = head + " are in " + printable(kept.path);
    if (kept.path != kept.name) line += ", not in " + std::string(kept.name);
    return line;
  }
  std::string line =
      head + " could not be written to " + std::string(kept.name) + " or any other recovery name";
  // With no failure noted the brackets are left out, as why_not_kept() may then have nothing to
  // put in them.
  if (kept.failed) line += " (" + why_not_kept(kept) + ")";
  return line;
}

std::vector<std::string> kept_work_lines(const std::vector<KeptWork>& kept) {
  std::vector<std::string> lines;
  lines.reserve(kept.size());
  for (const KeptWork& k : kept) lines.push_back(kept_work_line(k));
  return lines;
}

std::string why_not_kept(const KeptWork& kept) {
  // Memory running out takes precedence over a noted file failure; the test after it guards the
  // dereferences of failed.
  if (kept.out_of_memory) return "out of memory";
  if (!kept.failed) return {};
  return printable(kept.failed->file) + ": " + cli::command_line_reason(*kept.failed);
}

}  // namespace applicants
