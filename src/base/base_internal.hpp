#pragma once
// What base's own files (base.cpp, base_convert.cpp, block_parser.cpp, bulk_load.cpp,
// save_format.cpp) share and nothing outside src/base includes: the way to a base's storage
// (finding records by their packed bytes, the places of records, chunks of records packed
// elsewhere joining a base), and the parser of blocks of lines into packed records.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "base.hpp"
#include "chunk.hpp"
#include "data_files.hpp"
#include "packed_record.hpp"
#include "record_format.hpp"
#include "records.hpp"

namespace applicants {

template <class Record>
struct Base<Record>::Storage {
  std::vector<Chunk> chunks;
};

// The storage of a base, for base's own files.
template <class Record>
struct Base<Record>::Engine {
  using Codec = packed::Codec<Record>;
  using Packing = typename Codec::Packing;

  // Bytes of removed records below which the base does not bother to reclaim them.
  static constexpr std::size_t kReclaimAtLeast = std::size_t{64} * 1024;
  // Chunks for appends grow from the first to the largest size.
  static constexpr std::size_t kFirstChunk = 4096;
  static constexpr std::size_t kLargestChunk = 1 << 20;

  static Place place(std::size_t chunk, std::size_t offset) {
    return Place{(static_cast<std::uint64_t>(chunk) << 32) | static_cast<std::uint64_t>(offset)};
  }
  static std::size_t chunk_of(Place p) { return static_cast<std::uint64_t>(p) >> 32; }
  static std::size_t offset_of(Place p) { return static_cast<std::uint64_t>(p) & 0xFFFFFFFFu; }
  static const char* bytes_at(const Base& base, Place p) {
    return base.storage_->chunks[chunk_of(p)].data() + offset_of(p);
  }

  static std::vector<Chunk>& chunks(Base& base) { return base.storage_->chunks; }
  static const std::vector<Chunk>& chunks(const Base& base) { return base.storage_->chunks; }

  static Place append(Base& base, const typename Packing::Fields& fields) {
    const std::size_t n = Packing::packed_size(fields);
    if (base.storage_->chunks.empty() || base.storage_->chunks.back().room() < n)
      add_chunk(base, n);
    Chunk& last = base.storage_->chunks.back();
    const Place at = place(base.storage_->chunks.size() - 1, last.used());
    Packing::pack(fields, last.end());
    last.commit(n);
    base.stored_bytes_ += n;
    ++base.size_;
    ++base.version_;
    return at;
  }
  // A new last chunk with room for `n` bytes at least.
  static void add_chunk(Base& base, std::size_t n);
  static void clear(Base& base);
  // REQUIRES: `place` is valid for this base.
  static void remove_at(Base& base, Place place);
  // Moves the live records together over the removed ones, in order, and frees the chunks
  // left empty. REQUIRES: no walk in progress.
  static void reclaim(Base& base);
  // Takes `chunk` and the `records` it holds as the base's last records.
  static void adopt(Base& base, Chunk&& chunk, std::size_t records);
  static void take(Base& to, Base& from);
};

// What base's own files use of the storage, over both kinds.
struct BaseInternals {
  template <class Record>
  using Packing = typename Base<Record>::Engine::Packing;

  template <class Record>
  static const std::vector<Chunk>& chunks(const Base<Record>& base) {
    return Base<Record>::Engine::chunks(base);
  }

  // The first live record after `after` (from the first record when there is none) whose
  // packed bytes satisfy `pred`, as found.
  template <class Record, class Pred>
  static std::optional<typename Base<Record>::Found> find_first(
      const Base<Record>& base, Pred&& pred,
      const std::optional<typename Base<Record>::Place>& after) {
    using Engine = typename Base<Record>::Engine;
    const std::vector<Chunk>& chunks = Engine::chunks(base);
    std::size_t c = 0;
    std::size_t offset = 0;
    if (after) {
      c = Engine::chunk_of(*after);
      offset = Engine::offset_of(*after) + Packing<Record>::size(Engine::bytes_at(base, *after));
    }
    for (; c < chunks.size(); ++c, offset = 0) {
      const char* const data = chunks[c].data();
      const std::size_t used = chunks[c].used();
      while (offset < used) {
        const char* const p = data + offset;
        if (!Packing<Record>::removed(p) && pred(p))
          return found_at(base, Engine::place(c, offset));
        offset += Packing<Record>::size(p);
      }
    }
    return std::nullopt;
  }

  template <class Record>
  static typename Base<Record>::Place place(std::size_t chunk, std::size_t offset) {
    return Base<Record>::Engine::place(chunk, offset);
  }

  // Calls `visit(chunk, offset, record bytes)` for each live record until it returns false.
  template <class Record, class Visit>
  static void walk_places(const Base<Record>& base, Visit&& visit) {
    const std::vector<Chunk>& chunks = Base<Record>::Engine::chunks(base);
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      const char* const data = chunks[c].data();
      const std::size_t used = chunks[c].used();
      for (std::size_t offset = 0; offset < used;) {
        const char* const p = data + offset;
        if (!Packing<Record>::removed(p) && !visit(c, offset, p)) {
          return;
        }
        offset += Packing<Record>::size(p);
      }
    }
  }

  template <class Record>
  static typename Base<Record>::Found found_at(const Base<Record>& base,
                                               const typename Base<Record>::Place& place) {
    typename Base<Record>::Found f{place, {}};
    copy_to(packed::Codec<Record>::view(Base<Record>::Engine::bytes_at(base, place)), f.record);
    return f;
  }

  template <class Record>
  static void remove_at(Base<Record>& base, const typename Base<Record>::Place& place) {
    Base<Record>::Engine::remove_at(base, place);
  }

  // Takes `chunk` and the `records` it holds as the base's last records.
  template <class Record>
  static void adopt(Base<Record>& base, Chunk&& chunk, std::size_t records) {
    Base<Record>::Engine::adopt(base, std::move(chunk), records);
  }

  // Chunks joining a base by adopt are at least this large, as the base's own grow to.
  static constexpr std::size_t kLargestChunk = Base<ApplicantRecord>::Engine::kLargestChunk;
};

// Parsing a block of whole lines of a data file straight into packed records, with the
// meaning the line rules and the record reader (record_format.hpp) give them, so that a load
// needs no line buffer and no record of strings in between.
//
// Each line is first read by a strict reader that takes only the plain spelling the writer
// produces (no blank before an integer, no CR, NUL or LF before the record's end) and copies
// its texts in one pass; any other line goes to the line and record readers themselves, so
// every line gets exactly their result.

// Bytes a block must have readable after its end, and room its chunk must have beyond the
// block's size: the strict reader looks at, and copies, 16 bytes at a time.
inline constexpr std::size_t kBlockPadding = 64;

struct BlockResult {
  std::size_t lines = 0;    // lines read, the faulty one included
  std::size_t records = 0;  // records packed into the chunk
  // 0, or the fault of line `lines`: err::kLineTooLong, or a record format error with
  // `format` set.
  int error = 0;
  std::optional<LineError> format;
  // When asked for: the notes on the lines read, numbered from 1 at the block's first.
  LineNotes notes;
};

// Reads [begin, end) as lines of `Record`s, packing each record at the end of `out`, and
// stops at the first faulty line. Every line ends with LF but perhaps the last, which ends
// at `end`. Line contents longer than `max_line` are err::kLineTooLong. The bytes may be
// changed (a CR becomes a blank in place).
// With `note`, the result's notes are those on the lines read (LineNotes); a line whose
// record the strict reader read and its line end follows at once needs no second look, so
// only the few others are read again.
// REQUIRES: kBlockPadding readable bytes after `end` holding no LF, and zero when the last
// line has no LF; out.room() >= (end - begin) + kBlockPadding (a record never packs larger
// than its line).
template <class Record>
BlockResult parse_block(char* begin, char* end, std::size_t max_line, Chunk& out,
                        bool note = false);

extern template BlockResult parse_block<ApplicantRecord>(char*, char*, std::size_t, Chunk&, bool);
extern template BlockResult parse_block<StudentRecord>(char*, char*, std::size_t, Chunk&, bool);

}  // namespace applicants
