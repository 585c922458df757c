#pragma once
// The two lists the pages show, shared by the request threads (readers) and the one thread
// that brings them up to date: the applicants, and the ranking of the students made from
// them as menu choice 6 makes them (build_students), or read from a student file.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/base.hpp"
#include "list/applicant_list.hpp"
#include "web/collation.hpp"
#include "web/rows.hpp"

namespace applicants::web {

// A readers-writer lock under which the writer does not wait behind a stream of readers: a
// change must reach the pages within a second while they are asked for thousands of times
// a second, and glibc's default lets readers overtake a waiting writer for ever.
class WriterFirstMutex {
 public:
  WriterFirstMutex();
  ~WriterFirstMutex();
  WriterFirstMutex(const WriterFirstMutex&) = delete;
  WriterFirstMutex& operator=(const WriterFirstMutex&) = delete;
  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

 private:
  pthread_rwlock_t lock_;
};

// The columns, named as the CSV export names the fields.
std::vector<ColumnSpec> applicant_columns();
std::vector<ColumnSpec> ranking_columns();

// What the readers see. Read it under a Lists::Reading.
struct ListsState {
  explicit ListsState(const Collation& collation);
  Rows applicants;
  Rows ranking;
  // The totals of the ranking with their counts, lowest first.
  std::vector<std::pair<std::int16_t, std::size_t>> totals;
  // Counts what the lists have been: every change the pages show adds one.
  std::uint64_t change = 0;
  // When the lists were last read from their source (set without the exclusive lock: the
  // source is looked at several times a second).
  std::atomic<std::time_t> taken{0};
  std::string notice;  // UTF-8: why the source cannot be read now; "" when it can
};

class Lists {
 public:
  Lists();
  Lists(const Lists&) = delete;
  Lists& operator=(const Lists&) = delete;

  // A reader's hold on the state: while it lives the lists do not change. A thread holds one
  // at a time: a writer waiting comes before a second one, which would then wait for ever.
  class Reading {
   public:
    explicit Reading(const Lists& lists) : lock_(lists.mutex_), state_(*lists.state_) {}
    const ListsState& operator*() const { return state_; }
    const ListsState* operator->() const { return &state_; }

   private:
    std::shared_lock<WriterFirstMutex> lock_;
    const ListsState& state_;
  };
  Reading read() const { return Reading(*this); }

  // The updater's side (one thread). The applicants of `list` anew, and the ranking built
  // from them, or from `students` when given.
  void rebuild(const ApplicantList& list, const StudentBase* students);
  // The ranking anew from `students`, the applicants kept.
  void rebuild_ranking(const StudentBase& students);
  // A change as the catch-up reported it: an applicant appended at the end of stored order
  // (`id` greater than any), or the applicant `id` removed. The ranking follows the changes
  // unless it comes from a student file.
  struct Event {
    bool removal = false;
    store::RecordId id = 0;
    ApplicantRecord record;
  };
  void apply(const std::vector<Event>& events);
  // The source can (notice "") or cannot be read now.
  void set_notice(std::string notice);
  // The lists were read again and found as they were.
  void touch();

  // Waits until the change number differs from `seen` or `timeout` passes, or stop() is
  // called; gives the change number.
  std::uint64_t wait_change(std::uint64_t seen, std::chrono::milliseconds timeout) const;
  // Wakes every waiter for good.
  void stop();
  bool stopped() const;

  const Collation& collation() const { return collation_; }

 private:
  // Under the exclusive lock: the change is done.
  void changed();

  Collation collation_;
  mutable WriterFirstMutex mutex_;
  std::unique_ptr<ListsState> state_;
  bool ranking_from_file_ = false;
  mutable std::mutex wait_mutex_;
  mutable std::condition_variable waiters_;
  std::uint64_t published_ = 0;
  bool stopped_ = false;
};

// Collects the list's changes as the catch-up reports them, for Lists::apply afterwards,
// so that readers wait only while the changes are made, not while the store is read.
class ChangeBuffer : public ApplicantList::Follower {
 public:
  void reset() override {
    events.clear();
    was_reset = true;
  }
  void appended(store::RecordId id, const ApplicantRecord& record) override {
    events.push_back({false, id, record});
  }
  void removed(store::RecordId id) override { events.push_back({true, id, {}}); }

  std::vector<Lists::Event> events;
  bool was_reset = false;
};

}  // namespace applicants::web
