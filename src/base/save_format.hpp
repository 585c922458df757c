#pragma once
// A base's lines, as a data file holds them, formatted on worker threads a few runs of
// records ahead of the one thread that writes them out, and handed over in stored order: the
// save's counterpart of the bulk load.

#include <cstddef>
#include <functional>
#include <string_view>

#include "base.hpp"
#include "parallel.hpp"

namespace applicants {

struct FormatOptions {
  // Threads that format while the caller's thread writes; 0 formats on the caller's.
  unsigned workers = default_workers();
  // Packed bytes of the base formatted as one run (more when a chunk is larger).
  std::size_t run_bytes = std::size_t{256} << 10;
};

// Hands `write` every live record of `base` in stored order, each as its line followed by
// CR LF, in pieces of many whole lines. Stops at the first piece `write` answers non-zero,
// and returns that answer; 0 when all were written. An empty base writes nothing. Throws
// std::bad_alloc when memory runs out. REQUIRES: options.run_bytes > 0.
using WritePiece = std::function<int(std::string_view piece)>;
int format_records(const ApplicantBase& base, const WritePiece& write,
                   const FormatOptions& options = {});
int format_records(const StudentBase& base, const WritePiece& write,
                   const FormatOptions& options = {});

}  // namespace applicants
