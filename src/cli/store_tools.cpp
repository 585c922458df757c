#include "cli/store_tools.hpp"

#include <cstring>
#include <utility>
#include <vector>

#include "base/data_files.hpp"
#include "base/error_numbers.hpp"
#include "cli/utf8.hpp"
#include "store/store.hpp"
#include "terminal/cp866.hpp"

namespace applicants::cli {

bool read_store(const std::string& uri, ApplicantBase& out, std::string& error) {
  try {
    auto s = store::open_store(uri);
    s->read_all([&](const store::StoredApplicant& a) { base_append(out, a.record); });
    return true;
  } catch (const store::StoreError& e) {
    base_clear(out);
    error = printable(e.what());
    return false;
  }
}

int copy_records(const std::string& from, const std::string& to, Streams& streams,
                 FileLayer& layer) {
  DataFile source;
  std::string error;
  if (store::is_store_uri(from)) {
    if (!read_store(from, source.bases.applicants, error)) {
      streams.err << error << '\n';
      return kStoreStatus;
    }
  } else {
    load_data_file(from, source, layer);
    if (source.error != 0) {
      streams.err << printable(from) << (source.line > 0 ? ":" + std::to_string(source.line) : "")
                  << ": error " << source.error << ": " << source.reason << '\n';
      const int status = source.error % 256;
      return status != 0 ? status : 1;
    }
  }

  if (store::is_store_uri(to)) {
    if (source.kind != DataKind::kApplicants) {
      streams.err << printable(from) << ": a student file; a store holds applicants only\n";
      return kStoreStatus;
    }
    try {
      auto s = store::open_store(to);
      std::size_t next = 0;
      std::vector<ApplicantRecord> records;
      records.reserve(source.bases.applicants.size());
      base_for_each(source.bases.applicants,
                    [&](ApplicantRecord&& r) { records.push_back(std::move(r)); });
      const auto done = s->replace_all(
          [&](ApplicantRecord& r) {
            if (next == records.size()) return false;
            r = std::move(records[next++]);
            return true;
          },
          store::new_token());
      if (!done.applied) throw store::StoreError(store::Fault::kUnusable, to + ": not replaced");
    } catch (const store::StoreError& e) {
      streams.err << printable(e.what()) << '\n';
      return kStoreStatus;
    }
    return 0;
  }

  const FileStatus saved = source.kind == DataKind::kApplicants
                               ? base_save(source.bases.applicants, to, layer, cp866::append_glyphs)
                               : base_save(source.bases.students, to, layer, cp866::append_glyphs);
  if (!saved.ok()) {
    streams.err << printable(to) << ": error " << saved.error << ": "
                << (saved.os_error != 0 ? std::strerror(saved.os_error)
                                        : std::string(error_message(saved.error)))
                << '\n';
    const int status = saved.error % 256;
    return status != 0 ? status : 1;
  }
  return 0;
}

}  // namespace applicants::cli
