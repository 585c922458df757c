#pragma once
// What base's own files (base.cpp, base_convert.cpp, block_parser.cpp, bulk_load.cpp) share
// and nothing outside src/base includes: the way to a base's storage (finding records by
// their packed bytes, the places of records, chunks of records packed elsewhere joining a
// base), and the parser of blocks of lines into packed records.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "base.hpp"
#include "chunk.hpp"
#include "record_format.hpp"
#include "records.hpp"

namespace applicants {

struct BaseInternals {
  template <class Record>
  using Packing = typename packed::Codec<Record>::Packing;

  template <class Record>
  static const std::vector<Chunk>& chunks(const Base<Record>& base) {
    return base.chunks_;
  }

  // The first live record after `after` (from the first record when there is none) whose
  // packed bytes satisfy `pred`, as found.
  template <class Record, class Pred>
  static std::optional<typename Base<Record>::Found> find_first(
      const Base<Record>& base, Pred&& pred,
      const std::optional<typename Base<Record>::Place>& after) {
    const std::vector<Chunk>& chunks = base.chunks_;
    std::size_t c = 0;
    std::size_t offset = 0;
    if (after) {
      c = after->chunk_;
      offset = after->offset_ + Packing<Record>::size(chunks[c].data() + after->offset_);
    }
    for (; c < chunks.size(); ++c, offset = 0) {
      const char* const data = chunks[c].data();
      const std::size_t used = chunks[c].used();
      while (offset < used) {
        const char* const p = data + offset;
        if (!Packing<Record>::removed(p) && pred(p))
          return found_at(base, place<Record>(c, offset));
        offset += Packing<Record>::size(p);
      }
    }
    return std::nullopt;
  }

  template <class Record>
  static typename Base<Record>::Place place(std::size_t chunk, std::size_t offset) {
    return typename Base<Record>::Place(chunk, offset);
  }

  // Calls `visit(chunk, offset, record bytes)` for each live record until it returns false.
  template <class Record, class Visit>
  static void walk_places(const Base<Record>& base, Visit&& visit) {
    for (std::size_t c = 0; c < base.chunks_.size(); ++c) {
      const char* const data = base.chunks_[c].data();
      const std::size_t used = base.chunks_[c].used();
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
    copy_to(packed::Codec<Record>::view(base.chunks_[place.chunk_].data() + place.offset_),
            f.record);
    return f;
  }

  template <class Record>
  static void remove_at(Base<Record>& base, const typename Base<Record>::Place& place) {
    base.remove_at(place);
  }

  // Takes `chunk` and the `records` it holds as the base's last records.
  template <class Record>
  static void adopt(Base<Record>& base, Chunk&& chunk, std::size_t records) {
    base.adopt(std::move(chunk), records);
  }

  // Chunks joining a base by adopt are at least this large, as the base's own grow to.
  static constexpr std::size_t kLargestChunk = Base<ApplicantRecord>::kLargestChunk;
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
};

// Reads [begin, end) as lines of `Record`s, packing each record at the end of `out`, and
// stops at the first faulty line. Every line ends with LF but perhaps the last, which ends
// at `end`. Line contents longer than `max_line` are err::kLineTooLong. The bytes may be
// changed (a CR becomes a blank in place).
// REQUIRES: kBlockPadding readable bytes after `end` holding no LF, and zero when the last
// line has no LF; out.room() >= (end - begin) + kBlockPadding (a record never packs larger
// than its line).
template <class Record>
BlockResult parse_block(char* begin, char* end, std::size_t max_line, Chunk& out);

extern template BlockResult parse_block<ApplicantRecord>(char*, char*, std::size_t, Chunk&);
extern template BlockResult parse_block<StudentRecord>(char*, char*, std::size_t, Chunk&);

}  // namespace applicants
