#pragma once
// A base's records written out as text, formatted on worker threads a few runs of records
// ahead of the one thread that writes them, and handed over in stored order: the save's
// counterpart of the bulk load, and the same for any other text of one piece per record
// (the CSV export).

#include <cstddef>
#include <functional>
#include <string_view>

#include "base.hpp"
#include "parallel.hpp"

namespace applicants {

struct FormatOptions {
  // Threads that format while the caller's thread writes; 0 formats on the caller's.
  unsigned workers = default_workers();
  // Packed bytes of the base formatted as one run, about (a record more at most; a chunk of
  // up to four times as many is one run, rather than walked to find the cuts).
  std::size_t run_bytes = std::size_t{128} << 10;
};

// Takes each piece of formatted text in order; a non-zero answer stops the writing.
using WritePiece = std::function<int(std::string_view piece)>;

// How one record becomes text: `bound` gives at least the bytes `write` will store for it,
// `write` stores them at `out` and returns their end. Both are called on worker threads,
// any number at a time.
template <class View>
struct RecordText {
  std::function<std::size_t(const View&)> bound;
  std::function<char*(char* out, const View&)> write;
};

// Hands `write` the text of every live record of `base` in stored order, in pieces of many
// whole records. Stops at the first piece `write` answers non-zero, and returns that answer;
// 0 when all were written. An empty base writes nothing. Throws std::bad_alloc when memory
// runs out. REQUIRES: options.run_bytes > 0.
int format_records(const ApplicantBase& base, const RecordText<ApplicantView>& text,
                   const WritePiece& write, const FormatOptions& options = {});
int format_records(const StudentBase& base, const RecordText<StudentView>& text,
                   const WritePiece& write, const FormatOptions& options = {});

// The same with each record's data-file line followed by CR LF: what a save writes.
int format_records(const ApplicantBase& base, const WritePiece& write,
                   const FormatOptions& options = {});
int format_records(const StudentBase& base, const WritePiece& write,
                   const FormatOptions& options = {});

}  // namespace applicants
