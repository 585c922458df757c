#pragma once
// The in-memory bases: sequences in insertion order, with no key and no limit but memory.
// Records are packed (packed_record.hpp) back to back in chunks of up to a megabyte, in
// stored order, so a base of a million applicants takes about half the size of its data file
// and a walk reads memory front to back. A removed record is only marked; its bytes are
// reclaimed once removed records outweigh the live ones.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "chunk.hpp"
#include "packed_record.hpp"
#include "records.hpp"

namespace applicants {

template <class Record>
class Base;
// The way of base's own files to a base's storage (base_internal.hpp).
struct BaseInternals;

// A base's operations are free functions, all declared here: those that walk or append are
// defined in this header, since they take any visitor or are called once per record; the
// queries, the removals and the conversion are defined in base's own files.

// Adds a copy of `r` at the end in constant time and returns its place. Throws
// std::bad_alloc when memory runs out (the program's top level turns that into the fatal
// report).
template <class Record>
typename Base<Record>::Place base_append(Base<Record>& base, const Record& r);
// The same from a view, whose texts may point anywhere, into `base` too: no chunk moves.
template <class Record>
typename Base<Record>::Place base_append(Base<Record>& base, const typename Base<Record>::View& v);

// Removes every record. Walks in progress end.
template <class Record>
void base_clear(Base<Record>& base);

// Calls `visitor` with a copy of each record, first to last. A visitor returning bool stops
// the walk by returning false. The visitor may change the base: removing the record it was
// handed, or one the walk has still to visit, is safe (the walk goes on after it); after a
// clear the walk ends.
template <class Record, class Visitor>
void base_for_each(const Base<Record>& base, Visitor&& visitor);

// The same with a view of each record instead of a copy: no text is copied. The view is
// valid until the visitor changes the base.
template <class Record, class Visitor>
void base_for_each_view(const Base<Record>& base, Visitor&& visitor);

// Calls `visitor` with the place of each live record, first to last. The visitor must not
// change the base.
template <class Record, class Visitor>
void base_for_each_place(const Base<Record>& base, Visitor&& visitor);

// A base of one record kind.
template <class Record>
class Base {
  using Codec = packed::Codec<Record>;
  using Packing = typename Codec::Packing;

 public:
  // A record read in place (ApplicantView or StudentView).
  using View = typename Codec::View;

  // Where one record stands in the base, as a query found it. Cheap to copy and opaque: only
  // the base reads it. Valid until the base next changes (an append, a removal, a clear);
  // handing the base a place after that is undefined.
  class Place {
   public:
    // Places of one layout (see layout()) compare in stored order.
    friend auto operator<=>(const Place&, const Place&) = default;
    // The place in 8 bytes, ordered as places are, for an index of a million of them; from
    // packed() gives it back. Chunks are counted and sized far below 2^32.
    std::uint64_t packed() const { return std::uint64_t{chunk_} << 32 | offset_; }
    static Place from_packed(std::uint64_t packed) {
      return Place(static_cast<std::size_t>(packed >> 32),
                   static_cast<std::size_t>(packed & 0xFFFFFFFFU));
    }

   private:
    friend class Base;
    friend struct BaseInternals;
    Place(std::size_t chunk, std::size_t offset) : chunk_(chunk), offset_(offset) {}
    std::size_t chunk_;
    std::size_t offset_;
  };

  // A record found by a query: its place and a copy of it.
  struct Found {
    Place place;
    Record record;
  };

  Base() = default;
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Counts the changes: every append, removal and clear adds one, a load that adds records
  // at least one; nothing else changes it. Equal versions of one base mean it holds what it
  // held.
  std::uint64_t version() const { return version_; }
  // Changes when records move in memory (removed records' bytes reclaimed, a clear): while
  // it holds, the place of a live record stays valid across appends and removals of other
  // records. For those who keep places, such as an index of the records by a key of theirs.
  std::uint64_t layout() const { return layout_; }
  // The bytes the base holds from the allocator for its records.
  std::size_t storage_bytes() const;

 private:
  template <class R>
  friend typename Base<R>::Place base_append(Base<R>& base, const R& r);
  template <class R>
  friend typename Base<R>::Place base_append(Base<R>& base, const typename Base<R>::View& v);
  template <class R>
  friend void base_clear(Base<R>& base);
  template <class R, class Visitor>
  friend void base_for_each(const Base<R>& base, Visitor&& visitor);
  template <class R, class Visitor>
  friend void base_for_each_view(const Base<R>& base, Visitor&& visitor);
  template <class R, class Visitor>
  friend void base_for_each_place(const Base<R>& base, Visitor&& visitor);
  friend struct BaseInternals;

  // Bytes of removed records below which the base does not bother to reclaim them.
  static constexpr std::size_t kReclaimAtLeast = std::size_t{64} * 1024;
  // Chunks for appends grow from the first to the largest size.
  static constexpr std::size_t kFirstChunk = 4096;
  static constexpr std::size_t kLargestChunk = 1 << 20;

  template <class Visitor, class Arg>
  static bool keep_walking(Visitor& visitor, Arg&& arg) {
    if constexpr (std::is_same_v<decltype(visitor(std::forward<Arg>(arg))), bool>) {
      return visitor(std::forward<Arg>(arg));
    } else {
      visitor(std::forward<Arg>(arg));
      return true;
    }
  }

  // Calls `visit(record bytes)` for each live record until it returns false. Chunks and
  // their sizes are read anew after each visit, since the visitor may append or remove;
  // reclaiming waits while a walk is in progress, so no live record moves under one.
  template <class Visit>
  void walk(Visit&& visit) const {
    ++walks_;
    struct Leave {
      const Base& base;
      ~Leave() { --base.walks_; }
    } leave{*this};
    const std::uint64_t clears = clears_;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      for (std::size_t offset = 0; offset < chunks_[c].used();) {
        const char* const p = chunks_[c].data() + offset;
        offset += Packing::size(p);
        if (Packing::removed(p)) continue;
        if (!visit(p) || clears_ != clears) return;
      }
    }
  }

  static Place make_place(std::size_t chunk, std::size_t offset) { return Place(chunk, offset); }

  Place append(const typename Packing::Fields& fields) {
    const std::size_t n = Packing::packed_size(fields);
    if (chunks_.empty() || chunks_.back().room() < n) add_chunk(n);
    Chunk& last = chunks_.back();
    const Place place(chunks_.size() - 1, last.used());
    Packing::pack(fields, last.end());
    last.commit(n);
    stored_bytes_ += n;
    ++size_;
    ++version_;
    return place;
  }
  // A new last chunk with room for `n` bytes at least.
  void add_chunk(std::size_t n);
  void clear();
  // REQUIRES: `place` is valid for this base.
  void remove_at(const Place& place);
  // Moves the live records together over the removed ones, in order, and frees the chunks
  // left empty. REQUIRES: no walk in progress.
  void reclaim();
  // Takes `chunk` and the `records` it holds as the base's last records.
  void adopt(Chunk&& chunk, std::size_t records);

  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;           // live records
  std::size_t stored_bytes_ = 0;   // bytes used in all chunks, removed records included
  std::size_t removed_bytes_ = 0;  // of which removed records
  std::size_t next_chunk_ = kFirstChunk;
  std::uint64_t version_ = 0;
  std::uint64_t clears_ = 0;       // walks in progress end when it changes
  std::uint64_t layout_ = 0;       // records moved: places kept elsewhere are stale
  mutable std::size_t walks_ = 0;  // walks in progress
};

template <class Record>
typename Base<Record>::Place base_append(Base<Record>& base, const Record& r) {
  return base.append(Base<Record>::Codec::fields(r));
}

template <class Record>
typename Base<Record>::Place base_append(Base<Record>& base, const typename Base<Record>::View& v) {
  return base.append(Base<Record>::Codec::fields(v));
}

template <class Record, class Visitor>
void base_for_each_place(const Base<Record>& base, Visitor&& visitor) {
  using Packing = typename Base<Record>::Packing;
  for (std::size_t c = 0; c < base.chunks_.size(); ++c) {
    const char* const data = base.chunks_[c].data();
    for (std::size_t offset = 0; offset < base.chunks_[c].used();
         offset += Packing::size(data + offset)) {
      if (!Packing::removed(data + offset)) visitor(Base<Record>::make_place(c, offset));
    }
  }
}

template <class Record>
void base_clear(Base<Record>& base) {
  base.clear();
}

template <class Record, class Visitor>
void base_for_each(const Base<Record>& base, Visitor&& visitor) {
  Record copy;  // one record filled anew for each visit: its texts keep their storage
  base.walk([&](const char* p) {
    copy_to(Base<Record>::Codec::view(p), copy);
    return Base<Record>::keep_walking(visitor, std::move(copy));
  });
}

template <class Record, class Visitor>
void base_for_each_view(const Base<Record>& base, Visitor&& visitor) {
  base.walk([&](const char* p) {
    return Base<Record>::keep_walking(visitor, Base<Record>::Codec::view(p));
  });
}

extern template class Base<ApplicantRecord>;
extern template class Base<StudentRecord>;

using ApplicantBase = Base<ApplicantRecord>;
using StudentBase = Base<StudentRecord>;
using ApplicantPlace = ApplicantBase::Place;
using FoundApplicant = ApplicantBase::Found;

// Both bases, alive for the whole run.
struct Bases {
  ApplicantBase applicants;
  StudentBase students;
};

// The first applicant numbered `number`, in stored order, or nullopt. With `after`, the first
// stored after that place, so that repeated calls yield every such applicant in turn.
// REQUIRES: `after`, when given, is a valid place of `base`.
std::optional<FoundApplicant> find_applicant_by_number(
    const ApplicantBase& base, std::int16_t number,
    const std::optional<ApplicantPlace>& after = std::nullopt);
// The first applicant whose surname equals `surname` byte for byte, in stored order, or
// nullopt; `after` as for find_applicant_by_number.
std::optional<FoundApplicant> find_applicant_by_surname(
    const ApplicantBase& base, std::string_view surname,
    const std::optional<ApplicantPlace>& after = std::nullopt);
// The first applicant, in stored order, that has the number of the first applicant whose
// surname equals `surname` byte for byte: that applicant itself, or an earlier one with
// another surname. nullopt when no applicant has the surname. One walk of the base.
std::optional<FoundApplicant> find_applicant_numbered_as_surname(const ApplicantBase& base,
                                                                 std::string_view surname);

// Removes the record at `place`, in constant time but for the occasional reclaiming of
// removed records' bytes (linear, and only once they outweigh the live ones). Walks in
// progress go on after it.
// REQUIRES: `place` was found in `base` and the base has not changed since.
void base_remove(ApplicantBase& base, const ApplicantPlace& place);
// Removes the first record equal to `record` in every field; false when there is none.
bool base_remove(ApplicantBase& base, const ApplicantRecord& record);

// Appends to `to`, for each record of `from` in stored order, the student `make(view)` yields,
// whose texts may point into `from`. The work is shared among a few threads: `make` runs on
// several at once and must only read. Throws std::bad_alloc when memory runs out; `to` then
// holds some of the new records.
// REQUIRES: `from` does not change meanwhile.
void base_append_converted(StudentBase& to, const ApplicantBase& from,
                           StudentView (*make)(const ApplicantView&));

}  // namespace applicants
