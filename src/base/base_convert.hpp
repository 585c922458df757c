#pragma once
// One base made from another, record for record, the work shared among a few threads.

#include <cstddef>
#include <vector>

#include "base.hpp"
#include "base_access.hpp"
#include "parallel.hpp"

namespace applicants {

// Appends to `to`, for each record of `from` in stored order, the record `make(view)`
// yields (a record or a view of `to`'s kind, whose texts may point into `from`). `make` runs
// on several threads at once and must only read. Throws std::bad_alloc when memory runs
// out; `to` then holds some of the new records.
// REQUIRES: `from` does not change meanwhile.
template <class From, class To, class Make>
void base_append_converted(Base<To>& to, const Base<From>& from, Make make) {
  BaseAccess::append_converted(to, from, make);
}

template <class From, class To, class Make>
void BaseAccess::append_converted(Base<To>& to, const Base<From>& from, Make& make) {
  using FromPacking = Packing<From>;
  using ToPacking = Packing<To>;
  // Runs of whole chunks of about a megabyte at least, converted by one task each.
  std::vector<std::size_t> starts;
  std::size_t bytes = 0;
  for (std::size_t c = 0; c < from.chunks_.size(); ++c) {
    if (starts.empty() || bytes >= Base<To>::kLargestChunk / 4) {
      starts.push_back(c);
      bytes = 0;
    }
    bytes += from.chunks_[c].used();
  }
  struct Output {
    std::vector<Chunk> chunks;
    std::vector<std::size_t> records;  // per chunk
  };
  std::vector<Output> outputs(starts.size());
  run_parallel(starts.size(), starts.size() > 1 ? default_workers() : 0, [&](std::size_t t) {
    Output& out = outputs[t];
    const std::size_t end = t + 1 < starts.size() ? starts[t + 1] : from.chunks_.size();
    for (std::size_t c = starts[t]; c < end; ++c) {
      const char* const data = from.chunks_[c].data();
      const std::size_t used = from.chunks_[c].used();
      for (std::size_t offset = 0; offset < used;) {
        const char* const p = data + offset;
        offset += FromPacking::size(p);
        if (FromPacking::removed(p)) continue;
        const auto fields = packed::Codec<To>::fields(make(packed::Codec<From>::view(p)));
        const std::size_t n = ToPacking::packed_size(fields);
        if (out.chunks.empty() || out.chunks.back().room() < n) {
          out.chunks.emplace_back(std::max(n, Base<To>::kLargestChunk));
          out.records.push_back(0);
        }
        ToPacking::pack(fields, out.chunks.back().end());
        out.chunks.back().commit(n);
        ++out.records.back();
      }
    }
  });
  for (Output& out : outputs) {
    for (std::size_t i = 0; i < out.chunks.size(); ++i) {
      to.adopt(std::move(out.chunks[i]), out.records[i]);
    }
  }
}

}  // namespace applicants
