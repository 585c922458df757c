#pragma once
// The one path by which the commands change the applicant list. Without a store it is the
// in-memory base alone, as it always was. With a store, the store is where a change goes
// first and the base a cache of it that the screens read: a change is committed, then made
// in the base; other programs' changes reach the base when the list catches up.
//
// A change the store cannot take now (the link is down, the file locked, the disk full) is
// kept in an outbox and committed, in order, when the link returns; it reaches the base
// then. Each change carries a token, so one whose commit went through unseen is not made
// twice.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/base.hpp"
#include "store/store.hpp"

namespace applicants {

class ApplicantList {
 public:
  // What became of a change.
  enum class Outcome {
    kDone,      // committed (with a store) and made in the base
    kConflict,  // the record was changed or removed by another program: nothing was done
    kKept,      // the store cannot be reached: the change waits in the outbox
    kNoRight,   // the store's login may not change the list: nothing was done
  };

  // A reader that follows the list without changing it (the web view), told of each change
  // as the base takes it, in order, on the thread that made the change or called catch_up().
  // With a store, ids are the store's; ids ascend in stored order.
  class Follower {
   public:
    virtual ~Follower() = default;
    // What the follower held is void: the list was read anew (a load, a replacement of the
    // whole list, a change without a store). for_each_stored() gives the list as it is now.
    virtual void reset() = 0;
    // Record `id`, `record`, became the last of the stored order.
    virtual void appended(store::RecordId id, const ApplicantRecord& record) = 0;
    // Record `id` is gone.
    virtual void removed(store::RecordId id) = 0;
  };

  // The base alone.
  explicit ApplicantList(ApplicantBase& base);
  // The base as the cache of `store`. Reads nothing yet: see load().
  ApplicantList(ApplicantBase& base, std::unique_ptr<store::Store> store);
  ApplicantList(const ApplicantList&) = delete;
  ApplicantList& operator=(const ApplicantList&) = delete;
  ~ApplicantList();

  // The base to read: the screens get no other way to the applicants, so only the list's
  // own operations change them.
  const ApplicantBase& base() const { return base_; }
  bool has_store() const { return store_ != nullptr; }
  const store::Store* store() const { return store_.get(); }

  // From now on tells `follower` of each change; nullptr stops it.
  // REQUIRES: `follower` outlives the list, or is unset first.
  void follow(Follower* follower) { follower_ = follower; }
  // Calls `visit(id, view)` for each record, in stored order; without a store the ids are
  // the positions 1, 2, ... The view is valid during the call.
  void for_each_stored(
      const std::function<void(store::RecordId, const ApplicantView&)>& visit) const;
  // The store's change number the base holds, 0 without a store: equal numbers, equal lists.
  store::Sequence seen() const { return seen_; }

  // The whole list from the store into the base, which is cleared first. Throws
  // store::StoreError when the store cannot be read. Without a store, does nothing.
  void load();

  // Commits what the outbox holds, then brings the base up to date with the store, in time
  // proportional to the changes since it last looked. Never throws: a store that cannot be
  // reached leaves the base as it is, and fault() says why. Returns the outcome of the
  // first change of the outbox that conflicted or was refused, kDone when none did (or kKept
  // when the outbox is still waiting). Without a store, returns kDone.
  Outcome catch_up();

  // Appends `record` at the end.
  Outcome append(const ApplicantRecord& record);
  // Replaces the record at `place` (as a query found it) by `record`, which moves to the end.
  Outcome replace(const ApplicantPlace& place, const ApplicantRecord& record);
  // Removes the record at `place`.
  Outcome remove(const ApplicantPlace& place);
  // The whole list becomes `records` (in one transaction with a store); `records` is left
  // empty or as it was. Without a store the base takes the records themselves, in constant
  // time: the loads of a data file come this way.
  Outcome replace_all(ApplicantBase& records);

  // Whether this program may replace the whole list (always without a store), asked before
  // the operator is asked; true when the store cannot tell now, for the change to wait.
  bool may_replace_all();

  // The reason of the last fault of the store, "" when the last call reached it.
  const std::string& fault() const { return fault_; }
  // Why the store could not be reached, when it could not: the screens word it.
  store::Cause cause() const { return cause_; }
  // A change still waiting for the store, with the token it is committed under: what a
  // recovery file keeps of it when the program ends, and what a later run resumes.
  struct WaitingChange {
    enum class Kind { kAppend, kReplace, kRemove, kReplaceAll } kind = Kind::kAppend;
    std::string token;
    store::RecordId id = 0;                // kReplace, kRemove: the record changed
    store::Version version = 0;            // and the version the change saw
    ApplicantRecord record;                // kAppend, kReplace
    std::vector<ApplicantRecord> records;  // kReplaceAll
  };

  // Changes still waiting in the outbox.
  std::size_t waiting() const { return outbox_.size(); }
  // The same, oldest first.
  const std::vector<WaitingChange>& waiting_changes() const { return outbox_; }
  // Puts `changes`, which an earlier run could not commit, behind the outbox under their own
  // tokens (so one that reached the store after all is not made twice), then catches up as
  // catch_up() does and returns its outcome. Without a store, does nothing: kDone.
  Outcome resume(std::vector<WaitingChange> changes);
  // The list as this program means it, for the recovery file when it ends with changes
  // waiting: the base with the outbox's changes made in it. Shows nothing, throws nothing
  // but std::bad_alloc.
  void intended(ApplicantBase& out) const;

 private:
  store::Version version_of(store::RecordId id) const {
    const auto it = versions_.find(id);
    return it == versions_.end() ? 1 : it->second;
  }
  using Pending = WaitingChange;

  Outcome submit(Pending change);
  // Commits the outbox's first change. nullopt when the store cannot be reached.
  std::optional<Outcome> commit(const Pending& change);
  void apply(const store::Change& change);
  // The changes after seen_ into the base; a replacement among them reloads the whole list.
  // Throws store::StoreError.
  void follow_log();
  void apply_committed(const store::Committed& done, const Pending& change);
  void reload();
  void append_stored(const store::StoredApplicant& a);
  void remove_stored(store::RecordId id);
  void reset_follower() {
    if (follower_) follower_->reset();
  }

  ApplicantBase& base_;
  std::unique_ptr<store::Store> store_;
  // With a store, each record of the base is keyed by its id; versions other than 1
  // (records edited) are kept here.
  std::unordered_map<store::RecordId, store::Version> versions_;  // of live records, but 1
  std::uint64_t base_version_ = 0;  // the base's version as the list left it
  store::Sequence seen_ = 0;        // the last change the base holds
  std::vector<Pending> outbox_;
  std::string fault_;
  store::Cause cause_ = store::Cause::kOther;
  Follower* follower_ = nullptr;
};

}  // namespace applicants
