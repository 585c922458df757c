#pragma once
// The in-memory bases: sequences in insertion order, with no key and no limit but memory.
// Each record is kept packed in one block (its integers, then each text's length and bytes),
// so a base of a million applicants takes about the size of its data file.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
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

template <class Record>
class Base {
 public:
  Base() = default;
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;
  ~Base() { clear(); }

  // Adds a copy of `r` at the end in constant time. Throws std::bad_alloc when memory runs out
  // (the program's top level turns that into the fatal report).
  void append(const Record& r) {
    const std::size_t size = RecordCodec<Record>::packed_size(r);
    void* block = ::operator new(sizeof(Node) + size);
    Node* node = new (block) Node{nullptr};
    RecordCodec<Record>::pack(r, payload(node));
    if (last_) {
      last_->next = node;
    } else {
      first_ = node;
    }
    last_ = node;
    ++size_;
  }

  // Removes every record. Walks in progress end.
  void clear() {
    Node* n = first_;
    while (n) {
      Node* next = n->next;
      free_node(n);
      n = next;
    }
    first_ = last_ = nullptr;
    size_ = 0;
    for (Walk* w : walks_) w->next = nullptr;
  }

  // Calls `visitor` with a copy of each record, first to last. A visitor returning bool stops
  // the walk by returning false. The visitor may change the base: removing the record it was
  // handed, or the one the walk would visit next, is safe (the walk goes on after it).
  template <class Visitor>
  void for_each(Visitor&& visitor) const {
    Walk walk{first_};
    walks_.push_back(&walk);
    struct Unregister {
      std::vector<Walk*>& walks;
      Walk* w;
      ~Unregister() { std::erase(walks, w); }
    } unregister{walks_, &walk};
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

  // Removes the first record for which `pred(record)` holds; false when none does.
  template <class Pred>
  bool remove_first(Pred&& pred) {
    Node* prev = nullptr;
    Record candidate;
    for (Node* n = first_; n; prev = n, n = n->next) {
      RecordCodec<Record>::unpack(payload(n), candidate);
      if (!pred(std::as_const(candidate))) continue;
      if (prev) {
        prev->next = n->next;
      } else {
        first_ = n->next;
      }
      if (last_ == n) last_ = prev;
      for (Walk* w : walks_) {
        if (w->next == n) w->next = n->next;
      }
      free_node(n);
      --size_;
      return true;
    }
    return false;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Node {
    Node* next;
  };
  // A walk in progress: the node it visits next. Removals and clears keep it valid.
  struct Walk {
    Node* next;
  };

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
  mutable std::vector<Walk*> walks_;
};

using ApplicantBase = Base<ApplicantRecord>;
using StudentBase = Base<StudentRecord>;

// Both bases, alive for the whole run.
struct Bases {
  ApplicantBase applicants;
  StudentBase students;
};

template <class Record>
void base_append(Base<Record>& base, const Record& record) {
  base.append(record);
}

template <class Record>
void base_clear(Base<Record>& base) {
  base.clear();
}

template <class Record, class Visitor>
void base_for_each(const Base<Record>& base, Visitor&& visitor) {
  base.for_each(std::forward<Visitor>(visitor));
}

// The applicants numbered `number`, in stored order.
std::vector<ApplicantRecord> find_applicant_by_number(const ApplicantBase& base,
                                                      std::int16_t number);
// The applicants whose surname equals `surname` byte for byte, in stored order.
std::vector<ApplicantRecord> find_applicant_by_surname(const ApplicantBase& base,
                                                       std::string_view surname);
// Removes the first record equal to `record` in every field; false when there is none.
bool base_remove(ApplicantBase& base, const ApplicantRecord& record);

}  // namespace abit
