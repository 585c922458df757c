/*
 * Keeps the applicants' table and the ranking that the readers share, and replaces or amends them
 * as the source changes. New rows are prepared before the exclusive lock is taken, so readers wait
 * only for the swap or the amendment and for changed(), which recounts the totals and raises the
 * change number. That number is then published under a second mutex, where wait_change() sleeps
 * without holding up the lists. Where both mutexes are needed, mutex_ is taken first and
 * wait_mutex_ second.
 */
#include "web/lists.hpp"

#include <algorithm>

#include "base/records.hpp"
#include "base/students.hpp"

namespace applicants::web {
namespace {

// A row's values are a record's fields: its columns are the fields in list order, so a
// field's place among those of its type is its place in the row.
template <class View>
void fill_fields(const View& r, std::uint64_t stored, Rows::Values& v) {
  // A record type with more fields of a type than a row has places for stops the build here,
  // instead of being written past the row's end.
  static_assert(field_count<View>(FieldType::kInt16) <= static_cast<int>(Rows::kMaxInts));
  static_assert(field_count<View>(FieldType::kText) <= static_cast<int>(Rows::kMaxTexts));
  v.stored = stored;
  for_each_field<View>([&](auto i) {
    if constexpr (kField<View, i>.type == FieldType::kText) {
      v.texts[kSlot<View, i>] = field<i>(r);
    } else {
      v.ints[kSlot<View, i>] = field<i>(r);
    }
  });
}

// Columns come out in field order, the order fill_fields relies on, and under the fields' own
// names, by which changed() looks up the total.
template <class R>
void add_field_columns(std::vector<ColumnSpec>& columns) {
  for_each_field<R>([&](auto i) {
    columns.push_back({kField<R, i>.name, kField<R, i>.type == FieldType::kText
                                              ? ColumnKind::kText
                                              : ColumnKind::kInt});
  });
}

// Rows::assign asks for rows by index while the base is walked from front to back, so the views
// are gathered first.
std::vector<StudentView> views_of(const StudentBase& students) {
  std::vector<StudentView> views;
  views.reserve(students.size());
  base_for_each_view(students, [&](const StudentView& s) { views.push_back(s); });
  return views;
}

// With `ids`, student i gets (*ids)[i], so there must be an id for each student, in the same
// order. Without, the rows are numbered from 1: student 0 is stored as 1.
void fill_ranking(Rows& ranking, const StudentBase& students,
                  const std::vector<store::RecordId>* ids) {
  const std::vector<StudentView> views = views_of(students);
  ranking.assign(views.size(), [&](std::size_t i, Rows::Values& v) {
    fill_fields(views[i], ids != nullptr ? (*ids)[i] : i + 1, v);
  });
}

}  // namespace

WriterFirstMutex::WriterFirstMutex() {
  pthread_rwlockattr_t attributes;
  pthread_rwlockattr_init(&attributes);
  // By default glibc lets new readers pass a waiting writer, and overlapping readers could hold an
  // update off without end. The price of this kind is that a thread must not take the shared lock
  // twice: with a writer waiting in between, both would wait for ever.
  pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  pthread_rwlock_init(&lock_, &attributes);
  pthread_rwlockattr_destroy(&attributes);
}
WriterFirstMutex::~WriterFirstMutex() { pthread_rwlock_destroy(&lock_); }
void WriterFirstMutex::lock() { pthread_rwlock_wrlock(&lock_); }
void WriterFirstMutex::unlock() { pthread_rwlock_unlock(&lock_); }
void WriterFirstMutex::lock_shared() { pthread_rwlock_rdlock(&lock_); }
void WriterFirstMutex::unlock_shared() { pthread_rwlock_unlock(&lock_); }

std::vector<ColumnSpec> applicant_columns() {
  std::vector<ColumnSpec> columns;
  add_field_columns<ApplicantRecord>(columns);
  return columns;
}

std::vector<ColumnSpec> ranking_columns() {
  // The position is no field of the record, so fill_fields sets no value for it.
  std::vector<ColumnSpec> columns = {{"position", ColumnKind::kRank}};
  add_field_columns<StudentRecord>(columns);
  return columns;
}

ListsState::ListsState(const Collation& collation)
    : applicants(applicant_columns(), collation), ranking(ranking_columns(), collation) {}

Lists::Lists() : state_(std::make_unique<ListsState>(collation_)) {}

void Lists::rebuild(const ApplicantList& list, const StudentBase* students) {
  // Made aside while the readers go on with the old lists.
  auto fresh = std::make_unique<ListsState>(collation_);
  std::vector<store::RecordId> ids;
  ids.reserve(list.base().size());
  list.for_each_stored([&](store::RecordId id, const ApplicantView&) { ids.push_back(id); });
  std::vector<ApplicantView> views;
  views.reserve(ids.size());
  base_for_each_view(list.base(), [&](const ApplicantView& a) { views.push_back(a); });
  // Row i joins the i-th id to the i-th view, so both walks must go in the same order; the smaller
  // count keeps i inside both.
  fresh->applicants.assign(std::min(ids.size(), views.size()), [&](std::size_t i, Rows::Values& v) {
    fill_fields(views[i], ids[i], v);
  });
  if (students != nullptr) {
    fill_ranking(fresh->ranking, *students, nullptr);
  } else {
    StudentBase built;
    build_students(built, list.base());
    fill_ranking(fresh->ranking, built, &ids);
  }
  {
    const std::unique_lock lock(mutex_);
    ranking_from_file_ = students != nullptr;
    // The change number goes on from the old lists, since waiters compare it with the one they
    // saw: at 41, the new lists take 41 and changed() makes it 42. The notice belongs to the
    // source, not to the rows, and is carried over too.
    fresh->change = state_->change;
    fresh->notice = std::move(state_->notice);
    state_.swap(fresh);
    changed();
  }
  // The old lists are freed once the readers have the new ones: a million rows take a while.
  fresh.reset();
}

void Lists::rebuild_ranking(const StudentBase& students) {
  Rows fresh(ranking_columns(), collation_);
  fill_ranking(fresh, students, nullptr);
  const std::unique_lock lock(mutex_);
  ranking_from_file_ = true;
  // `fresh` now holds the old ranking. It is declared before the lock, so it is freed after the
  // lock is released.
  std::swap(state_->ranking, fresh);
  changed();
}

void Lists::apply(const std::vector<Event>& events) {
  if (events.empty()) return;
  // Made aside first: the texts of the rows are made before the readers are kept waiting.
  ApplicantBase appended;
  std::vector<store::RecordId> ids;
  std::vector<std::uint64_t> removed;
  for (const Event& e : events) {
    if (e.removal) {
      removed.push_back(e.id);
    } else {
      base_append(appended, e.record);
      ids.push_back(e.id);
    }
  }
  std::vector<Rows::Values> applicants;
  base_for_each_view(appended, [&](const ApplicantView& a) {
    // The number of rows made so far is the index of this view's id, so it is read before
    // emplace_back adds the row.
    const store::RecordId id = ids[applicants.size()];
    fill_fields(a, id, applicants.emplace_back());
  });
  // The students of the new applicants, as menu choice 6 makes them.
  StudentBase students;
  build_students(students, appended);
  std::vector<Rows::Values> ranked;
  base_for_each_view(students, [&](const StudentView& s) {
    // This needs build_students to give one student for each appended applicant, in the same
    // order.
    const store::RecordId id = ids[ranked.size()];
    fill_fields(s, id, ranked.emplace_back());
  });
  // A batch is its appends and its removals in either order: an id, once gone, never
  // comes back, so the lists come out the same.
  const std::unique_lock lock(mutex_);
  state_->applicants.change(applicants, removed);
  // A ranking read from a student file is left alone; new applicants and removals do not touch it.
  if (!ranking_from_file_) state_->ranking.change(ranked, removed);
  changed();
}

void Lists::set_notice(std::string notice) {
  const std::unique_lock lock(mutex_);
  // The feeds set the notice at every poll; without this test each one would raise the change
  // number and wake the waiters for nothing.
  if (state_->notice == notice) return;
  state_->notice = std::move(notice);
  ++state_->change;
  const std::lock_guard wait(wait_mutex_);
  published_ = state_->change;
  waiters_.notify_all();
}

void Lists::touch() {
  const std::shared_lock lock(mutex_);
  state_->taken = std::time(nullptr);
}

// The caller holds mutex_ exclusively. Totals are counted as runs, which needs the page sorted by
// total: 280, 280, 275 gives (280, 2) and (275, 1).
void Lists::changed() {
  ListsState& s = *state_;
  ++s.change;
  s.taken = std::time(nullptr);
  s.totals.clear();
  const std::size_t total = s.ranking.column(kTotalField.name);
  for (const Rows::Index r : s.ranking.page(total, false, 0, s.ranking.size())) {
    const std::int16_t t = s.ranking.int_value(r, total);
    if (s.totals.empty() || s.totals.back().first != t) s.totals.emplace_back(t, 0);
    ++s.totals.back().second;
  }
  const std::lock_guard wait(wait_mutex_);
  published_ = s.change;
  waiters_.notify_all();
}

std::uint64_t Lists::wait_change(std::uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(wait_mutex_);
  // The condition is tested before sleeping, so a change published since the caller read `seen`
  // returns at once. After a timeout the result equals `seen`; after stop() it may as well, and
  // stopped() tells the two apart.
  waiters_.wait_for(lock, timeout, [&] { return stopped_ || published_ != seen; });
  return published_;
}

void Lists::stop() {
  const std::lock_guard lock(wait_mutex_);
  // Set under the mutex, so that a waiter between its test and its sleep cannot miss the wake-up.
  stopped_ = true;
  waiters_.notify_all();
}

bool Lists::stopped() const {
  const std::lock_guard lock(wait_mutex_);
  return stopped_;
}

}  // namespace applicants::web
