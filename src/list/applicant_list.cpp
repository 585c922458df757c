/*
 * Keeps the applicant base in memory in step with a shared store, or edits the base directly when
 * there is none. With a store, each edit becomes a pending change that is committed there first
 * and only then made in the base. A change the store cannot be reached for waits in outbox_, and
 * catch_up sends the waiting ones in order before it reads other programs' changes. seen_ is the
 * last log sequence the base reflects, and base_version_ tells whether something other than this
 * list has edited the base.
 */
#include "list/applicant_list.hpp"

#include <algorithm>
#include <utility>

#include "text/cp866.hpp"

namespace applicants {

using store::Change;
using store::Fault;
using store::StoreError;

using namespace literals;

ApplicantList::ApplicantList(ApplicantBase& base) : base_(base) {}

// Meaningful only while fault_ is set: a later success clears fault_ but leaves cause_ as it was.
std::string_view ApplicantList::reason() const {
  switch (cause_) {
    case store::Cause::kLocked: return "База занята другой программой"_cp866;
    case store::Cause::kDiskFull: return "Диск переполнен"_cp866;
    case store::Cause::kNoLink: return "Сервер недоступен"_cp866;
    case store::Cause::kReplaced: return "Файл базы заменён или удалён"_cp866;
    case store::Cause::kDamaged: return "Файл базы повреждён"_cp866;
    case store::Cause::kNoList:  // only at an open, before there is a list
    case store::Cause::kOther: break;
  }
  return "Сбой общей базы"_cp866;
}

// Takes ownership of the store but reads nothing from it; load() does the first read.
ApplicantList::ApplicantList(ApplicantBase& base, std::unique_ptr<store::Store> store)
    : base_(base), store_(std::move(store)) {}

ApplicantList::~ApplicantList() = default;

void ApplicantList::load() {
  if (!store_) return;
  reload();
}

// Replaces the base with the store's whole list. seen_ comes from the same read, so follow_log can
// go on from exactly that point.
void ApplicantList::reload() {
  base_clear(base_);
  versions_.clear();
  try {
    seen_ = store_->read_all([&](const store::StoredApplicant& a) { append_stored(a); });
  } catch (...) {
    // A read that breaks off halfway must not leave part of a list that looks whole. The exception
    // still goes on to the caller.
    base_clear(base_);
    versions_.clear();
    throw;
  }
  base_version_ = base_.version();
  reset_follower();
}

void ApplicantList::append_stored(const store::StoredApplicant& a) {
  base_append_keyed(base_, a.record, a.id);
  // Only versions other than 1 are stored, so a record in the base with no entry here stands at
  // version 1.
  if (a.version != 1) versions_[a.id] = a.version;
  if (follower_) follower_->appended(a.id, a.record);
}

// An id the base does not hold is passed over without telling the follower, so a removal already
// made here does no harm when the log brings it again.
void ApplicantList::remove_stored(store::RecordId id) {
  if (!base_remove_keyed(base_, id)) return;
  versions_.erase(id);
  if (follower_) follower_->removed(id);
}

void ApplicantList::for_each_stored(
    const std::function<void(store::RecordId, const ApplicantView&)>& visit) const {
  if (store_) {
    base_for_each_keyed(base_, visit);
    return;
  }
  // Without a store there are no ids, so positions 1, 2, 3 stand in for them; they hold only until
  // the base changes.
  store::RecordId position = 0;
  base_for_each_view(base_, [&](const ApplicantView& v) { visit(++position, v); });
}

void ApplicantList::apply(const Change& change) {
  switch (change.what) {
    case Change::What::kAppend:
      // Ids ascend in commit order: a record not beyond the last one known is here already,
      // or was removed since.
      if (change.appended && change.appended->id > base_last_key(base_)) {
        append_stored(*change.appended);
      }
      break;
    case Change::What::kRemove: remove_stored(change.id); break;
    case Change::What::kReplaceAll: break;  // follow_log reads the whole list anew
  }
  // Moves on even when the entry changed nothing here, so that it is not fetched again.
  seen_ = change.sequence;
}

// Every way the list catches up comes here, so a replacement of the whole list by another
// program is seen whichever change of this one's brought the news.
void ApplicantList::follow_log() {
  const std::vector<Change> changes = store_->changes_since(seen_);
  const bool whole = std::any_of(changes.begin(), changes.end(), [](const Change& c) {
    return c.what == Change::What::kReplaceAll;
  });
  // One whole-list entry is enough to drop the step-by-step way: the reload reads the list as it
  // now stands, with the other entries' effects in it.
  if (whole) {
    reload();
  } else {
    for (const Change& c : changes) apply(c);
  }
}

// Returns the first outcome other than kDone among the waiting changes: done, conflict, no right
// gives kConflict. If a change cannot be sent, kKept is returned at once, the rest stay queued
// behind it and the log is not read. A failure while reading the log shows only in fault_ and
// cause_, not in the outcome.
ApplicantList::Outcome ApplicantList::catch_up() {
  if (!store_) return Outcome::kDone;
  Outcome first = Outcome::kDone;
  while (!outbox_.empty()) {
    const auto outcome = commit(outbox_.front());
    if (!outcome) return Outcome::kKept;
    if (*outcome != Outcome::kDone && first == Outcome::kDone) first = *outcome;
    // Conflicts and refusals leave the outbox too, as sending them again would not settle them;
    // only an unreachable store keeps a change here.
    outbox_.erase(outbox_.begin());
  }
  try {
    if (base_.version() != base_version_) {
      // Someone changed the base behind the list's back: the store's list is the truth.
      reload();
    } else if (store_->may_have_changed()) {
      follow_log();
    }
    fault_.clear();
  } catch (const StoreError& e) {
    fault_ = e.what();
    cause_ = e.cause();
  }
  base_version_ = base_.version();
  return first;
}

// Makes one attempt at the store. nullopt means the store was unavailable and the caller must keep
// the change; any outcome means it is settled.
std::optional<ApplicantList::Outcome> ApplicantList::commit(const Pending& change) {
  try {
    store::Committed done;
    switch (change.kind) {
      case Pending::Kind::kAppend: done = store_->append(change.record, change.token); break;
      case Pending::Kind::kReplace:
        done = store_->replace(change.id, change.version, change.record, change.token);
        break;
      case Pending::Kind::kRemove:
        done = store_->remove(change.id, change.version, change.token);
        break;
      case Pending::Kind::kReplaceAll: {
        // The store pulls the records one at a time until the callback returns false. The position
        // is local, so a later attempt starts again at the first record.
        std::size_t next = 0;
        done = store_->replace_all(
            [&](ApplicantRecord& r) {
              if (next == change.records.size()) return false;
              r = change.records[next++];
              return true;
            },
            change.token);
        break;
      }
    }
    fault_.clear();
    // The store answered but did not make the change, so there is no fault to report and the base
    // is left alone.
    if (!done.applied) return Outcome::kConflict;
    apply_committed(done, change);
    return Outcome::kDone;
  } catch (const StoreError& e) {
    fault_ = e.what();
    cause_ = e.cause();
    if (e.fault() == Fault::kUnavailable) return std::nullopt;
    return Outcome::kNoRight;
  }
}

// The change committed: when nothing came between it and what the base holds, it is made
// in the base directly; else the base catches up, this change included.
void ApplicantList::apply_committed(const store::Committed& done, const Pending& change) {
  // A replacement takes two log entries, a removal and an append. With seen_ at 40, an append must
  // come back as 41 and a replacement as 42; any other number means the base cannot simply be
  // patched.
  const store::Sequence entries = change.kind == Pending::Kind::kReplace ? 2 : 1;
  if (done.appended && done.sequence == seen_ + entries && base_.version() == base_version_) {
    if (change.kind == Pending::Kind::kReplace) remove_stored(change.id);
    append_stored(*done.appended);
    seen_ = done.sequence;
  } else if (change.kind == Pending::Kind::kRemove && done.sequence == seen_ + 1 &&
             base_.version() == base_version_) {
    remove_stored(change.id);
    seen_ = done.sequence;
  } else {
    try {
      // The pending records carry no ids, so a new whole list has to be read back from the store.
      // A base edited from elsewhere cannot be mended by log entries either.
      if (change.kind == Pending::Kind::kReplaceAll || base_.version() != base_version_) {
        reload();
      } else {
        follow_log();
      }
    } catch (const StoreError& e) {
      fault_ = e.what();  // the change is in; the base catches up at the next look
    }
  }
  base_version_ = base_.version();
}

// The token is made once, before the first attempt, and stays with the change in the outbox, so
// every retry is known to the store as the same change. With A and B waiting, if A goes in and B
// fails, the new change C is queued as B, C.
ApplicantList::Outcome ApplicantList::submit(Pending change) {
  change.token = store::new_token();
  // Changes keep their order: while the outbox waits, a new one waits behind it.
  if (outbox_.empty()) {
    if (const auto outcome = commit(change)) return *outcome;
  } else if (catch_up() == Outcome::kKept) {
    // still waiting
  } else if (const auto outcome = commit(change)) {
    return *outcome;
  }
  outbox_.push_back(std::move(change));
  return Outcome::kKept;
}

ApplicantList::Outcome ApplicantList::append(const ApplicantRecord& record) {
  if (!store_) {
    base_append(base_, record);
    reset_follower();
    return Outcome::kDone;
  }
  Pending p{Pending::Kind::kAppend, {}, 0, 0, record, {}};
  return submit(std::move(p));
}

ApplicantList::Outcome ApplicantList::replace(const ApplicantPlace& place,
                                              const ApplicantRecord& record) {
  if (!store_) {
    base_remove(base_, place);
    base_append(base_, record);
    reset_follower();
    return Outcome::kDone;
  }
  // The place is turned into an id before submit, whose catch-up may alter the base. The version
  // goes along so that the store can tell whether the record has changed since it was read here.
  const auto id = base_key_of(base_, place);
  if (!id) return Outcome::kConflict;
  Pending p{Pending::Kind::kReplace, {}, *id, version_of(*id), record, {}};
  return submit(std::move(p));
}

ApplicantList::Outcome ApplicantList::remove(const ApplicantPlace& place) {
  if (!store_) {
    base_remove(base_, place);
    reset_follower();
    return Outcome::kDone;
  }
  const auto id = base_key_of(base_, place);
  // A place that no longer has a record is reported as a conflict, and nothing is sent.
  if (!id) return Outcome::kConflict;
  Pending p{Pending::Kind::kRemove, {}, *id, version_of(*id), {}, {}};
  return submit(std::move(p));
}

ApplicantList::Outcome ApplicantList::replace_all(ApplicantBase& records) {
  if (!store_) {
    base_take(base_, records);
    reset_follower();
    return Outcome::kDone;
  }
  Pending p{Pending::Kind::kReplaceAll, {}, 0, 0, {}, {}};
  p.records.reserve(records.size());
  // The records are held in the change itself, since it may wait in the outbox long after this
  // call.
  base_for_each(records, [&](ApplicantRecord&& r) { p.records.push_back(std::move(r)); });
  return submit(std::move(p));
}

ApplicantList::Outcome ApplicantList::resume(std::vector<WaitingChange> changes) {
  if (!store_) return Outcome::kDone;
  for (WaitingChange& c : changes) {
    // A token from the earlier run is kept, so that a change which did reach the store then is not
    // made twice.
    if (c.token.empty()) c.token = store::new_token();
    outbox_.push_back(std::move(c));
  }
  const Outcome outcome = catch_up();
  return outcome == Outcome::kDone && !outbox_.empty() ? Outcome::kKept : outcome;
}

bool ApplicantList::may_replace_all() {
  if (!store_) return true;
  try {
    return store_->may_replace_all();
  } catch (const StoreError&) {
    // A store that cannot answer does not forbid the replacement; commit reports a refusal when
    // the change is really sent.
    return true;
  }
}

// Builds the list as it would be with the waiting changes made, leaving base_ untouched. `out`
// must not be the list's own base, because it is emptied before base_ is read.
void ApplicantList::intended(ApplicantBase& out) const {
  base_clear(out);
  // Ids of the base's records, in order, beside a copy of them; the outbox's changes are
  // made on the copy.
  std::vector<std::pair<store::RecordId, ApplicantRecord>> list;
  base_for_each_keyed(base_, [&](store::RecordId id, const ApplicantView& v) {
    ApplicantRecord r;
    copy_to(v, r);
    list.emplace_back(id, std::move(r));
  });
  for (const Pending& p : outbox_) {
    switch (p.kind) {
      // Waiting records have no store id yet and get 0. That is why the search below rejects id 0,
      // which would otherwise match one of them.
      case Pending::Kind::kAppend: list.emplace_back(0, p.record); break;
      case Pending::Kind::kReplace:
      case Pending::Kind::kRemove: {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const auto& e) { return e.first == p.id && p.id != 0; });
        if (it != list.end()) list.erase(it);
        // The new record is added even when the one it replaces is already gone from the list.
        if (p.kind == Pending::Kind::kReplace) list.emplace_back(0, p.record);
        break;
      }
      case Pending::Kind::kReplaceAll:
        list.clear();
        for (const auto& r : p.records) list.emplace_back(0, r);
        break;
    }
  }
  for (const auto& [id, r] : list) base_append(out, r);
}

}  // namespace applicants
