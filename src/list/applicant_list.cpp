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

ApplicantList::ApplicantList(ApplicantBase& base, std::unique_ptr<store::Store> store)
    : base_(base), store_(std::move(store)) {}

ApplicantList::~ApplicantList() = default;

void ApplicantList::load() {
  if (!store_) return;
  reload();
}

void ApplicantList::reload() {
  base_clear(base_);
  index_.clear();
  versions_.clear();
  removed_entries_ = 0;
  try {
    seen_ = store_->read_all([&](const store::StoredApplicant& a) { append_entry(a); });
  } catch (...) {
    base_clear(base_);
    index_.clear();
    versions_.clear();
    throw;
  }
  layout_ = base_.layout();
  base_version_ = base_.version();
  reset_follower();
}

void ApplicantList::append_entry(const store::StoredApplicant& a) {
  const ApplicantPlace place = base_append(base_, a.record);
  index_.emplace_back(a.id, place);
  if (a.version != 1) versions_[a.id] = a.version;
  if (follower_) follower_->appended(a.id, a.record);
}

void ApplicantList::for_each_stored(
    const std::function<void(store::RecordId, const ApplicantView&)>& visit) const {
  std::size_t k = 0;
  store::RecordId position = 0;
  base_for_each_view(base_, [&](const ApplicantView& v) {
    if (!store_) {
      visit(++position, v);
      return;
    }
    while (k < index_.size() && !index_[k].live()) ++k;
    visit(k < index_.size() ? index_[k++].id() : 0, v);
  });
}

std::vector<ApplicantList::Entry>::iterator ApplicantList::find_id(store::RecordId id) {
  const auto it = std::lower_bound(index_.begin(), index_.end(), id,
                                   [](const Entry& e, store::RecordId v) { return e.id() < v; });
  return it != index_.end() && it->id() == id && it->live() ? it : index_.end();
}

std::vector<ApplicantList::Entry>::iterator ApplicantList::find_place(const ApplicantPlace& place) {
  const auto it =
      std::lower_bound(index_.begin(), index_.end(), place,
                       [](const Entry& e, const ApplicantPlace& p) { return e.place() < p; });
  return it != index_.end() && it->live() && it->place() == place ? it : index_.end();
}

// The base reclaimed removed records' bytes: the live records' places are found anew, in
// order, and the removed entries dropped.
void ApplicantList::check_layout() {
  if (base_.layout() == layout_) return;
  std::erase_if(index_, [](const Entry& e) { return !e.live(); });
  removed_entries_ = 0;
  std::size_t k = 0;
  base_for_each_place(base_, [&](const ApplicantPlace& p) {
    if (k < index_.size()) index_[k++].set_place(p);
  });
  layout_ = base_.layout();
}

void ApplicantList::remove_entry(std::vector<Entry>::iterator entry) {
  entry->remove();
  versions_.erase(entry->id());
  ++removed_entries_;
  base_remove(base_, entry->place());
  if (follower_) follower_->removed(entry->id());
  check_layout();
  if (removed_entries_ > 1024 && removed_entries_ > index_.size() / 2) {
    std::erase_if(index_, [](const Entry& e) { return !e.live(); });
    removed_entries_ = 0;
  }
}

void ApplicantList::apply(const Change& change) {
  switch (change.what) {
    case Change::What::kAppend:
      // Ids ascend in commit order: a record not beyond the last one known is here already,
      // or was removed since.
      if (change.appended && (index_.empty() || change.appended->id > index_.back().id())) {
        append_entry(*change.appended);
      }
      break;
    case Change::What::kRemove:
      if (const auto it = find_id(change.id); it != index_.end()) remove_entry(it);
      break;
    case Change::What::kReplaceAll: break;  // follow_log reads the whole list anew
  }
  seen_ = change.sequence;
}

// Every way the list catches up comes here, so a replacement of the whole list by another
// program is seen whichever change of this one's brought the news.
void ApplicantList::follow_log() {
  const std::vector<Change> changes = store_->changes_since(seen_);
  const bool whole = std::any_of(changes.begin(), changes.end(), [](const Change& c) {
    return c.what == Change::What::kReplaceAll;
  });
  if (whole) {
    reload();
  } else {
    for (const Change& c : changes) apply(c);
  }
}

ApplicantList::Outcome ApplicantList::catch_up() {
  if (!store_) return Outcome::kDone;
  Outcome first = Outcome::kDone;
  while (!outbox_.empty()) {
    const auto outcome = commit(outbox_.front());
    if (!outcome) return Outcome::kKept;
    if (*outcome != Outcome::kDone && first == Outcome::kDone) first = *outcome;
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
  const store::Sequence entries = change.kind == Pending::Kind::kReplace ? 2 : 1;
  if (done.appended && done.sequence == seen_ + entries && base_.version() == base_version_) {
    if (change.kind == Pending::Kind::kReplace) {
      if (const auto it = find_id(change.id); it != index_.end()) remove_entry(it);
    }
    append_entry(*done.appended);
    seen_ = done.sequence;
  } else if (change.kind == Pending::Kind::kRemove && done.sequence == seen_ + 1 &&
             base_.version() == base_version_) {
    if (const auto it = find_id(change.id); it != index_.end()) remove_entry(it);
    seen_ = done.sequence;
  } else {
    try {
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
  const auto it = find_place(place);
  if (it == index_.end()) return Outcome::kConflict;
  Pending p{Pending::Kind::kReplace, {}, it->id(), version_of(*it), record, {}};
  return submit(std::move(p));
}

ApplicantList::Outcome ApplicantList::remove(const ApplicantPlace& place) {
  if (!store_) {
    base_remove(base_, place);
    reset_follower();
    return Outcome::kDone;
  }
  const auto it = find_place(place);
  if (it == index_.end()) return Outcome::kConflict;
  Pending p{Pending::Kind::kRemove, {}, it->id(), version_of(*it), {}, {}};
  return submit(std::move(p));
}

ApplicantList::Outcome ApplicantList::replace_all(ApplicantBase& records) {
  if (!store_) {
    base_clear(base_);
    base_for_each_view(records, [&](const ApplicantView& v) { base_append(base_, v); });
    base_clear(records);
    reset_follower();
    return Outcome::kDone;
  }
  Pending p{Pending::Kind::kReplaceAll, {}, 0, 0, {}, {}};
  p.records.reserve(records.size());
  base_for_each(records, [&](ApplicantRecord&& r) { p.records.push_back(std::move(r)); });
  return submit(std::move(p));
}

ApplicantList::Outcome ApplicantList::resume(std::vector<WaitingChange> changes) {
  if (!store_) return Outcome::kDone;
  for (WaitingChange& c : changes) {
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
    return true;
  }
}

void ApplicantList::intended(ApplicantBase& out) const {
  base_clear(out);
  // Ids of the base's records, in order, beside a copy of them; the outbox's changes are
  // made on the copy.
  std::vector<std::pair<store::RecordId, ApplicantRecord>> list;
  std::size_t k = 0;
  std::vector<store::RecordId> ids;
  for (const Entry& e : index_) {
    if (e.live()) ids.push_back(e.id());
  }
  base_for_each(base_, [&](ApplicantRecord&& r) {
    list.emplace_back(k < ids.size() ? ids[k] : 0, std::move(r));
    ++k;
  });
  for (const Pending& p : outbox_) {
    switch (p.kind) {
      case Pending::Kind::kAppend: list.emplace_back(0, p.record); break;
      case Pending::Kind::kReplace:
      case Pending::Kind::kRemove: {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const auto& e) { return e.first == p.id && p.id != 0; });
        if (it != list.end()) list.erase(it);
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
