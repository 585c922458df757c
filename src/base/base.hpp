#pragma once
// The in-memory bases: sequences in insertion order, with no key and no limit but memory.
// Records are packed back to back in chunks of up to a megabyte (base's own files), in
// stored order, so a base of a million applicants takes about half the size of its data file
// and a walk reads memory front to back. A removed record is only marked; its bytes are
// reclaimed once removed records outweigh the live ones.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "records.hpp"

namespace applicants {

template <class Record>
class Base;

// A base's operations are free functions, all declared here and defined in base's own files
// but for the walks, which take any visitor and so stand here, over batches of records the
// base's files decode.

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

// The records of `to` become those of `from`, keys included, and `from` is left empty, in
// constant time: nothing is copied. Walks of `to` in progress end.
// REQUIRES: no walk of `from` is in progress.
template <class Record>
void base_take(Base<Record>& to, Base<Record>& from);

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

// The same from the live record `first` (counting from 0) on: those before it are stepped
// over without being read.
template <class Record, class Visitor>
void base_for_each_view_from(const Base<Record>& base, std::size_t first, Visitor&& visitor);

// Calls `visitor` with the place of each live record, first to last. The visitor must not
// change the base.
template <class Record, class Visitor>
void base_for_each_place(const Base<Record>& base, Visitor&& visitor);

// A base of one record kind.
template <class Record>
class Base {
 public:
  // A record read in place (ApplicantView or StudentView).
  using View =
      std::conditional_t<std::is_same_v<Record, ApplicantRecord>, ApplicantView, StudentView>;

  // Where one record stands in the base, as a query found it. Cheap to copy and opaque: only
  // the base reads it. Valid until the base next changes (an append, a removal, a clear);
  // handing the base a place after that is undefined. Eight bytes, for the base's own index
  // of keys (see base_append_keyed).
  enum class Place : std::uint64_t {};

  // A record found by a query: its place and a copy of it.
  struct Found {
    Place place;
    Record record;
  };

  Base();
  ~Base();
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Counts the changes: every append, removal and clear adds one, a load that adds records
  // at least one; nothing else changes it. Equal versions of one base mean it holds what it
  // held.
  std::uint64_t version() const { return version_; }
  // The bytes the base holds from the allocator for its records.
  std::size_t storage_bytes() const;

  // A walk in progress, for the walks above: the live records a batch at a time, decoded by
  // base's own files. While one lives the base reclaims nothing, so a record's place stays
  // valid; once the base changes under it, resume_after() starts the next batch anew.
  class Walk {
   public:
    static constexpr std::size_t kBatch = 32;
    // `skip`: the live records to step over before the first batch.
    explicit Walk(const Base& base, std::size_t skip = 0);
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // The next batch of live records, how many (0 at the end).
    std::size_t fill();
    // Record `i` of the batch.
    View view(std::size_t i) const { return view_of_stored<View>(fields_[i]); }
    Place place(std::size_t i) const { return places_[i]; }
    // Whether the base changed since the batch was filled.
    bool changed() const { return base_.version_ != version_; }
    // After the base changed while record `i` was visited: the next batch starts after it,
    // read anew. False when the walk must end (the base was cleared).
    bool resume_after(std::size_t i);

   private:
    const Base& base_;
    const std::uint64_t clears_;
    std::uint64_t version_ = 0;
    Place next_{};  // where the next batch starts
    std::size_t skip_;
    std::array<StoredFields<Record>, kBatch> fields_;
    std::array<Place, kBatch> places_;
  };

  // Base's own files' way to the storage (base_internal.hpp); nothing else names it.
  struct Engine;
  // Their way to the keys (base_keys.hpp).
  struct Keys;

 private:
  struct Storage;  // the records themselves (base_internal.hpp)
  std::unique_ptr<Storage> storage_;
  std::size_t size_ = 0;           // live records
  std::size_t stored_bytes_ = 0;   // bytes used in all chunks, removed records included
  std::size_t removed_bytes_ = 0;  // of which removed records
  std::size_t next_chunk_;
  std::uint64_t version_ = 0;
  std::uint64_t clears_ = 0;       // walks in progress end when it changes
  mutable std::size_t walks_ = 0;  // walks in progress
  // The keyed records' keys and places, in stored order, so ascending in both; a removed
  // record's entry stays, marked, until removed ones are swept out.
  struct KeyEntry {
    std::uint64_t mark;  // the key shifted left by one, its lowest bit set while the record lives
    Place place;
  };
  std::vector<KeyEntry> keys_;
  std::size_t dead_keys_ = 0;
  std::int64_t last_key_ = 0;
};

namespace base_detail {

template <class Visitor, class Arg>
bool keep_walking(Visitor& visitor, Arg&& arg) {
  if constexpr (std::is_same_v<decltype(visitor(std::forward<Arg>(arg))), bool>) {
    return visitor(std::forward<Arg>(arg));
  } else {
    visitor(std::forward<Arg>(arg));
    return true;
  }
}

// Calls `visit(walk, i)` for each live record, first to last, until it returns false.
template <class Record, class Visit>
void walk(const Base<Record>& base, Visit&& visit, std::size_t skip = 0) {
  typename Base<Record>::Walk walk(base, skip);
  for (std::size_t n = walk.fill(); n > 0; n = walk.fill()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!visit(walk, i)) return;
      if (walk.changed()) {
        if (!walk.resume_after(i)) return;
        break;
      }
    }
  }
}

}  // namespace base_detail

template <class Record, class Visitor>
void base_for_each(const Base<Record>& base, Visitor&& visitor) {
  Record copy;  // one record filled anew for each visit: its texts keep their storage
  base_detail::walk(base, [&](const typename Base<Record>::Walk& w, std::size_t i) {
    copy_to(w.view(i), copy);
    return base_detail::keep_walking(visitor, std::move(copy));
  });
}

template <class Record, class Visitor>
void base_for_each_view(const Base<Record>& base, Visitor&& visitor) {
  base_detail::walk(base, [&](const typename Base<Record>::Walk& w, std::size_t i) {
    return base_detail::keep_walking(visitor, w.view(i));
  });
}

template <class Record, class Visitor>
void base_for_each_view_from(const Base<Record>& base, std::size_t first, Visitor&& visitor) {
  base_detail::walk(
      base,
      [&](const typename Base<Record>::Walk& w, std::size_t i) {
        return base_detail::keep_walking(visitor, w.view(i));
      },
      first);
}

template <class Record, class Visitor>
void base_for_each_place(const Base<Record>& base, Visitor&& visitor) {
  base_detail::walk(base, [&](const typename Base<Record>::Walk& w, std::size_t i) {
    visitor(w.place(i));
    return true;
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

// Keys: a number of the caller's for each record (the shared store's id of it), which the base
// keeps with the record wherever the record moves in memory, so that the caller need hold no
// place. Keys are above 0 and ascend in stored order. A record appended otherwise has no key;
// when the base reclaims removed records' bytes while a live record has none, every key is
// dropped, as the base can no longer tell whose is whose.
using RecordKey = std::int64_t;

// Appends `record` with `key`, as base_append does.
// REQUIRES: key > base_last_key(base).
void base_append_keyed(ApplicantBase& base, const ApplicantRecord& record, RecordKey key);
// The highest key appended since the base was last cleared, removed records' included; 0
// when none was.
RecordKey base_last_key(const ApplicantBase& base);
// The key of the record at `place`, nullopt when it has none.
// REQUIRES: `place` was found in `base` and the base has not changed since.
std::optional<RecordKey> base_key_of(const ApplicantBase& base, const ApplicantPlace& place);
// Removes the live record keyed `key`, as base_remove does; false when there is none.
bool base_remove_keyed(ApplicantBase& base, RecordKey key);
// Calls `visit(key, view)` for each live record, first to last, with key 0 for a record
// that has none. The view is valid during the call; the visitor must not change the base.
void base_for_each_keyed(const ApplicantBase& base,
                         const std::function<void(RecordKey, const ApplicantView&)>& visit);

// Appends to `to`, for each record of `from` in stored order, the student `make(view)` yields,
// whose texts may point into `from`. The work is shared among a few threads: `make` runs on
// several at once and must only read. Throws std::bad_alloc when memory runs out; `to` then
// holds some of the new records.
// REQUIRES: `from` does not change meanwhile.
void base_append_converted(StudentBase& to, const ApplicantBase& from,
                           StudentView (*make)(const ApplicantView&));

}  // namespace applicants
