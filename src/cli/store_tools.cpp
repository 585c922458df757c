/*
 * Copies records in two stages: the source is loaded whole into memory, then written to a store or
 * a data file. A fault in the first stage returns before the destination is opened, so a bad
 * source leaves it untouched. Store faults arrive as exceptions and file faults as a status; both
 * end here as one line on the error stream and a nonzero exit status.
 */
#include "cli/store_tools.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "base/data_files.hpp"
#include "base/error_numbers.hpp"
#include "base/messages.hpp"
#include "base/terminal_glyphs.hpp"
#include "cli/printable_text.hpp"
#include "cli/status_words.hpp"
#include "store/store.hpp"

namespace applicants::cli {

bool read_store(const std::string& uri, ApplicantBase& out, std::string& error) {
  try {
    auto s = store::open_store(uri, store::Open::kExisting);
    s->read_all([&](const store::StoredApplicant& a) { base_append(out, a.record); });
    return true;
  } catch (const store::StoreError& e) {
    // A fault midway may come after some records were appended; clearing them means that false
    // goes with an empty list.
    base_clear(out);
    error = printable(e.what());
    return false;
  }
}

namespace {

// An exit status holds 8 bits, so 300 becomes 44; 256 would become 0 and pass for success, hence
// the 1.
int exit_status(int error) {
  const int status = error % 256;
  return status != 0 ? status : 1;
}

// "FILE: error N: reason" or "FILE:LINE: error N: reason", as --check says it.
std::string fault_line(const std::string& path, const FileStatus& status, bool neither_kind) {
  const std::string reason =
      neither_kind ? command_line_reason_neither_kind() : command_line_reason(status);
  const std::string error = std::to_string(status.error);
  if (status.line == 0) return worded(_("{0}: error {1}: {2}"), {printable(path), error, reason});
  return worded(_("{0}:{1}: error {2}: {3}"),
                {printable(path), std::to_string(status.line), error, reason});
}

}  // namespace

int copy_records(const std::string& from, const std::string& to, Streams& streams,
                 FileLayer& layer) {
  // The records: a store's applicants, or a data file of either kind.
  std::optional<DataFile> file;
  ApplicantBase from_store;
  if (store::is_store_uri(from)) {
    std::string error;
    if (!read_store(from, from_store, error)) {
      streams.err << error << '\n';
      return kStoreStatus;
    }
  } else {
    file.emplace(from, layer);
    if (!file->status.ok()) {
      streams.err << fault_line(from, file->status, file->neither_kind) << '\n';
      return exit_status(file->status.error);
    }
    warn_about_lines(from, *file, streams);
  }
  // A store source leaves `file` empty, so it counts as applicants.
  const bool students = file && file->kind == DataKind::kStudents;
  // Both choices are existing lists, so this binds to one of them without copying it; both must
  // outlive the write below.
  const ApplicantBase& applicants = file ? file->bases.applicants : from_store;

  if (store::is_store_uri(to)) {
    if (students) {
      streams.err << worded(_("{0}: a student file; a store holds applicants only\n"),
                            {printable(from)});
      return kStoreStatus;
    }
    try {
      auto s = store::open_store(to, store::Open::kCreate);
      // Straight from the loaded list to the store: a long list is not held twice.
      const auto done = s->replace_all_with(
          [&](const store::Store::RecordSink& sink) {
            base_for_each(applicants, [&](ApplicantRecord&& r) { sink(r); });
          },
          store::new_token());
      // Thrown inside the try so that the handler just below reports it like the store's own
      // faults.
      if (!done.applied)
        throw store::StoreError(store::Fault::kUnusable, worded(_("{0}: not replaced"), {to}));
    } catch (const store::StoreError& e) {
      streams.err << printable(e.what()) << '\n';
      return kStoreStatus;
    }
    return 0;
  }

  // Only the save goes through this wrapper; the load above used `layer` itself.
  TerminalGlyphLayer shown(layer);
  const FileStatus saved =
      students ? base_save(file->bases.students, to, shown) : base_save(applicants, to, shown);
  if (!saved.ok()) {
    streams.err << fault_line(to, saved, false) << '\n';
    return exit_status(saved.error);
  }
  return 0;
}

}  // namespace applicants::cli
