#pragma once
// The shared store of the applicant list, where several programs keep one list.
//
// Every record has a stable id, given when it reaches the store and never used again:
// ascending ids are the stored order. Every change (an append, a removal, the replacement
// of the whole list) gets the next number of the change log in commit order, so that a
// program holding the list as of change n catches up by reading the changes after n alone.
// An edit is a removal and an append, as in the in-memory base: the record moves to the end
// under a new id, its version one more than the old one's.
//
// A change names the version of the record it saw; when the store holds another (or none),
// nothing changes and the caller hears of the conflict. Each change is one transaction, and
// carries a token of the caller's choosing: a change retried after a broken link whose
// commit went through is found by its token and not applied twice.
//
// Faults are StoreError exceptions; the store object stays usable after one and reconnects
// by itself on its next call.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/records.hpp"

namespace applicants::store {

using RecordId = std::int64_t;
using Version = std::int64_t;
using Sequence = std::int64_t;

// A record as the store holds it.
struct StoredApplicant {
  RecordId id = 0;
  Version version = 0;
  ApplicantRecord record;
};

// What went wrong, by what the caller can do about it.
enum class Fault {
  // The store cannot be reached now: the server is down or the network, the database file
  // is locked past the busy timeout, the disk is full. A retry later may succeed.
  kUnavailable,
  // The login or the access was refused: a wrong password, a role without the right.
  kNoRight,
  // What the name points to is no store of this program: not a database, a malformed name,
  // a password written into the name. Retrying will not help.
  kUnusable,
};

// Why the store cannot be reached now (Fault::kUnavailable), for the operator's window.
enum class Cause {
  kOther,
  kLocked,    // another program holds the lock past the busy timeout
  kDiskFull,  // no room left for the database
  kNoLink,    // the server does not answer: stopped, or the network is down
  kReplaced,  // the database file the program opened was deleted or replaced under it
  kDamaged,   // the database file is damaged, or is no database any more
  kNoList,    // opened for an existing list, the SQLite file is missing or holds none
};

class StoreError : public std::runtime_error {
 public:
  StoreError(Fault fault, const std::string& what, Cause cause = Cause::kOther)
      : std::runtime_error(what), fault_(fault), cause_(cause) {}
  Fault fault() const { return fault_; }
  Cause cause() const { return cause_; }

 private:
  Fault fault_;
  Cause cause_;
};

// One entry of the change log.
struct Change {
  enum class What : char { kAppend = 'a', kRemove = 'r', kReplaceAll = 'z' };
  Sequence sequence = 0;
  What what = What::kAppend;
  RecordId id = 0;  // 0 for kReplaceAll
  // The appended record as it is now; nullopt for a removal, a replacement of the whole
  // list, or an append whose record has been removed since.
  std::optional<StoredApplicant> appended;
};

// A change's outcome.
struct Committed {
  // False when the record named was changed or removed meanwhile: nothing was done.
  bool applied = false;
  // The change log's number of the change (of its last entry: an edit makes two), 0 when
  // not applied.
  Sequence sequence = 0;
  // The record appended (the entry, or the edit's new form).
  std::optional<StoredApplicant> appended;
};

class Store {
 public:
  virtual ~Store() = default;

  // The store's name for messages: the URI without any secret.
  virtual const std::string& name() const = 0;

  // Calls `visit` with every record in stored order, as of one moment; returns the number of
  // the last change that moment includes.
  virtual Sequence read_all(const std::function<void(const StoredApplicant&)>& visit) = 0;

  // Cheap: false when nothing can have been committed by another program since the last
  // call (or since the store was opened); true when something may have been.
  virtual bool may_have_changed() = 0;

  // The changes after `after`, in order.
  virtual std::vector<Change> changes_since(Sequence after) = 0;

  // Appends `record` at the end of the stored order.
  virtual Committed append(const ApplicantRecord& record, std::string_view token) = 0;
  // Removes record `id` if it is still at `version`, and appends `record` in its stead.
  virtual Committed replace(RecordId id, Version version, const ApplicantRecord& record,
                            std::string_view token) = 0;
  // Removes record `id` if it is still at `version`.
  virtual Committed remove(RecordId id, Version version, std::string_view token) = 0;
  // The whole list becomes the records `each` hands to its sink, in their order, in one
  // transaction: other programs see the old list or the new one. Each record goes on as it
  // comes, so that a long list is never held twice.
  using RecordSink = std::function<void(const ApplicantRecord&)>;
  virtual Committed replace_all_with(const std::function<void(const RecordSink&)>& each,
                                     std::string_view token) = 0;
  // The same with the records pulled: `next` is called until it returns false.
  Committed replace_all(const std::function<bool(ApplicantRecord&)>& next, std::string_view token) {
    return replace_all_with(
        [&](const RecordSink& sink) {
          ApplicantRecord r;
          while (next(r)) sink(r);
        },
        token);
  }

  // True when the change carrying `token` has been committed.
  virtual bool committed(std::string_view token) = 0;

  // Cheap: whether this login may replace the whole list, a right of its own (the owner's,
  // or on PostgreSQL a role's that holds TRUNCATE on the list), so that a program refuses
  // before it asks. Throws StoreError when the store cannot tell now.
  virtual bool may_replace_all() = 0;

  // What the operator should know of the store's set-up at start (each one line without a
  // line end): a database file any user of the machine may read, say.
  virtual std::vector<std::string> cautions() const { return {}; }
};

// Whether `uri` names a store rather than a data file: "sqlite:", "postgresql://" or
// "postgres://" at its start.
bool is_store_uri(std::string_view uri);

// Whether opening may make a new store. A mistyped name must not become a new, empty list
// that operators then work on: what reads or joins a list opens it kExisting, and only what
// is asked to make one (a copy into a store, the program's --create) opens it kCreate.
enum class Open {
  kExisting,  // a SQLite file that does not exist, or holds no list, is an error
  kCreate,    // a missing SQLite file is made (0660: the office's group shares it)
};

// Opens the store `uri` names. A PostgreSQL database is made by its administrator, so a
// mistyped one is an error either way; its tables are made on the owner's first use. Throws
// StoreError, whose text names the store and the reason, when it cannot be opened.
std::unique_ptr<Store> open_store(std::string_view uri, Open how = Open::kCreate);

// A fresh token for a change: unique across programs and machines for all practical purposes.
std::string new_token();

}  // namespace applicants::store
