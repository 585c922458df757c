#pragma once
// The in-memory bases: sequences in insertion order, with no key and no limit but memory.
// Each record is kept packed in one block (its integers, then each text's length and bytes),
// so a base of a million applicants takes about the size of its data file.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "records.hpp"

namespace abit {

// How a record kind is packed into a node's bytes.
template <class Record>
struct RecordCodec;

template <>
struct RecordCodec<ApplicantRecord> {
  static std::size_t packed_size(const ApplicantRecord& r);
  static void pack(const ApplicantRecord& r, char* out);
  // Fills `out` (reusing its texts' storage).
  static void unpack(const char* in, ApplicantRecord& out);
};

template <>
struct RecordCodec<StudentRecord> {
  static std::size_t packed_size(const StudentRecord& r);
  static void pack(const StudentRecord& r, char* out);
  static void unpack(const char* in, StudentRecord& out);
};

class BaseAccess;

// A base of one record kind. Its operations are free functions: base_append, base_clear and
// base_for_each are defined inside the class, so they are called unqualified and found
// through the base argument; the queries and removals of ApplicantBase follow the class.
template <class Record>
class Base {
  struct Node;

 public:
  // Where one record stands in the base, as a query found it. Cheap to copy and opaque: only
  // the base reads it. Valid until the base next changes (an append, a removal, a clear);
  // handing the base a place after that is undefined.
  class Place {
   private:
    friend class Base;
    Place(Node* node, Node* previous) : node_(node), previous_(previous) {}
    Node* node_;
    Node* previous_;  // nullptr when node_ is the first record
  };

  // A record found by a query: its place and a copy of it.
  struct Found {
    Place place;
    Record record;
  };

  Base() = default;
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;
  ~Base() { base_clear(*this); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Counts every change (append, removal, clear, and so every load): a base whose version is
  // the same as at some earlier moment holds what it held then.
  std::uint64_t version() const { return version_; }

  // Adds a copy of `r` at the end in constant time. Throws std::bad_alloc when memory runs out
  // (the program's top level turns that into the fatal report).
  friend void base_append(Base& base, const Record& r) {
    const std::size_t size = RecordCodec<Record>::packed_size(r);
    void* block = ::operator new(sizeof(Node) + size);
    Node* node = new (block) Node{nullptr};
    RecordCodec<Record>::pack(r, payload(node));
    if (base.last_) {
      base.last_->next = node;
    } else {
      base.first_ = node;
    }
    base.last_ = node;
    ++base.size_;
    ++base.version_;
  }

  // Removes every record. Walks in progress end.
  friend void base_clear(Base& base) {
    Node* n = base.first_;
    while (n) {
      Node* next = n->next;
      free_node(n);
      n = next;
    }
    base.first_ = base.last_ = nullptr;
    base.size_ = 0;
    ++base.version_;
    for (Walk* w : base.walks_) w->next = nullptr;
  }

  // Calls `visitor` with a copy of each record, first to last. A visitor returning bool stops
  // the walk by returning false. The visitor may change the base: removing the record it was
  // handed, or the one the walk would visit next, is safe (the walk goes on after it).
  template <class Visitor>
  friend void base_for_each(const Base& base, Visitor&& visitor) {
    Walk walk{base.first_};
    base.walks_.push_back(&walk);
    struct Unregister {
      std::vector<Walk*>& walks;
      Walk* w;
      ~Unregister() { std::erase(walks, w); }
    } unregister{base.walks_, &walk};
    Record copy;  // one record filled anew for each visit: its texts keep their storage
    while (walk.next) {
      Node* n = walk.next;
      walk.next = n->next;
      RecordCodec<Record>::unpack(payload(n), copy);
      if constexpr (std::is_same_v<decltype(visitor(std::move(copy))), bool>) {
        if (!visitor(std::move(copy))) return;
      } else {
        visitor(std::move(copy));
      }
    }
  }

 private:
  friend class BaseAccess;

  struct Node {
    Node* next;
  };
  // A walk in progress: the node it visits next. Removals and clears keep it valid.
  struct Walk {
    Node* next;
  };

  // The first record after `after` (from the first record when there is none) for which
  // `pred(record)` holds, or nullopt.
  template <class Pred>
  std::optional<Found> find_first(Pred&& pred, const std::optional<Place>& after) const {
    Node* previous = after ? after->node_ : nullptr;
    Record candidate;
    for (Node* n = previous ? previous->next : first_; n; previous = n, n = n->next) {
      RecordCodec<Record>::unpack(payload(n), candidate);
      if (pred(std::as_const(candidate))) return Found{Place(n, previous), std::move(candidate)};
    }
    return std::nullopt;
  }

  // REQUIRES: `place` is valid for this base.
  void remove_at(const Place& place) {
    Node* const n = place.node_;
    if (place.previous_) {
      place.previous_->next = n->next;
    } else {
      first_ = n->next;
    }
    if (last_ == n) last_ = place.previous_;
    for (Walk* w : walks_) {
      if (w->next == n) w->next = n->next;
    }
    free_node(n);
    --size_;
    ++version_;
  }

  static char* payload(Node* n) { return reinterpret_cast<char*>(n) + sizeof(Node); }
  static const char* payload(const Node* n) {
    return reinterpret_cast<const char*>(n) + sizeof(Node);
  }
  static void free_node(Node* n) {
    n->~Node();
    ::operator delete(static_cast<void*>(n));
  }
  Node* first_ = nullptr;
  Node* last_ = nullptr;  // nullptr exactly when first_ is
  std::size_t size_ = 0;
  std::uint64_t version_ = 0;
  mutable std::vector<Walk*> walks_;
};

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

// Removes the record at `place` in constant time. Walks in progress go on after it.
// REQUIRES: `place` was found in `base` and the base has not changed since.
void base_remove(ApplicantBase& base, const ApplicantPlace& place);
// Removes the first record equal to `record` in every field; false when there is none.
bool base_remove(ApplicantBase& base, const ApplicantRecord& record);

}  // namespace abit
