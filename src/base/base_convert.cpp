/*
 * Converts applicants to students in parallel while keeping their stored order. The chunks of the
 * source are split into consecutive runs, each task packs its run into chunks of its own, and the
 * target takes those over run by run at the end, so no packed record is copied singly into it.
 */
#include <algorithm>
#include <cstddef>
#include <vector>

#include "base.hpp"
#include "base_internal.hpp"
#include "parallel.hpp"

namespace applicants {

void base_append_converted(StudentBase& to, const ApplicantBase& from,
                           StudentView (*make)(const ApplicantView&)) {
  const std::vector<Chunk>& chunks = BaseInternals::chunks(from);
  using FromPacking = BaseInternals::Packing<ApplicantRecord>;
  using ToPacking = BaseInternals::Packing<StudentRecord>;
  // Runs of whole chunks of about a megabyte at least, converted by one task each.
  std::vector<std::size_t> starts;
  std::size_t bytes = 0;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    // The first chunk opens a run even with no bytes counted, so an empty base yields no runs and
    // no tasks.
    if (starts.empty() || bytes >= BaseInternals::kLargestChunk / 4) {
      starts.push_back(c);
      bytes = 0;
    }
    bytes += chunks[c].used();
  }
  struct Output {
    std::vector<Chunk> chunks;
    std::vector<std::size_t> records;  // per chunk
  };
  // One slot per run, sized beforehand: tasks write to different elements and need no lock.
  std::vector<Output> outputs(starts.size());
  run_parallel(starts.size(), starts.size() > 1 ? default_workers() : 0, [&](std::size_t t) {
    Output& out = outputs[t];
    // With starts {0, 3} and five chunks, task 0 converts chunks 0 to 2 and task 1 chunks 3 and 4.
    const std::size_t end = t + 1 < starts.size() ? starts[t + 1] : chunks.size();
    for (std::size_t c = starts[t]; c < end; ++c) {
      const char* const data = chunks[c].data();
      const std::size_t used = chunks[c].used();
      for (std::size_t offset = 0; offset < used;) {
        const char* const p = data + offset;
        offset += FromPacking::size(p);
        if (FromPacking::removed(p)) continue;
        const auto fields =
            packed::Codec<StudentRecord>::fields(make(packed::Codec<ApplicantRecord>::view(p)));
        const std::size_t n = ToPacking::packed_size(fields);
        if (out.chunks.empty() || out.chunks.back().room() < n) {
          // A record larger than the usual chunk gets one of its own size.
          out.chunks.emplace_back(std::max(n, BaseInternals::kLargestChunk));
          out.records.push_back(0);
        }
        ToPacking::pack(fields, out.chunks.back().end());
        out.chunks.back().commit(n);
        ++out.records.back();
      }
    }
  });
  // Going through the outputs in run order, not in order of completion, preserves the stored
  // order.
  for (Output& out : outputs) {
    for (std::size_t i = 0; i < out.chunks.size(); ++i) {
      BaseInternals::adopt(to, std::move(out.chunks[i]), out.records[i]);
    }
  }
}

}  // namespace applicants
