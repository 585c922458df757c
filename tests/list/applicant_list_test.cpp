// The applicant list: the base alone without a store; with one, the base as the store's cache
// that catches up with other programs' changes, conflicts that change nothing, and an outbox
// that keeps what the store could not take and commits it once when it can.

#include "list/applicant_list.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "support/sample_applicants.hpp"
#include "support/store_site.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using Outcome = ApplicantList::Outcome;
using test::applicant;
using test::Backend;
using test::kIvanov;
using test::kPetrova;
using test::kSidorov;
using test::records;
using test::stored_records;

// Drives lists over one shared store, or over none, and checks the outcomes they return against
// the records in their own bases and, in many tests, the records a fresh connection reads. In the
// shared tests a change goes in through one list and has to turn up in the other after a catch-up.
// The outbox tests lock the database from outside so that changes must wait, and a recording
// follower checks the notifications. A place belongs to one base, so place_of takes the base it is
// looked up in; the number must be present there, because the result is dereferenced directly.
ApplicantPlace place_of(const ApplicantBase& base, std::int16_t number) {
  return find_applicant_by_number(base, number)->place;
}

TEST(ApplicantListTest, WithoutAStoreTheChangesAreTheBasesOwn) {
  ApplicantBase base;
  ApplicantList list(base);
  EXPECT_FALSE(list.has_store());
  EXPECT_EQ(list.append(kIvanov), Outcome::kDone);
  EXPECT_EQ(list.append(kPetrova), Outcome::kDone);
  // A replacement does not keep its position: with records 1 and 2 stored, replacing 1 by kSidorov
  // leaves 2 first and the new record last.
  EXPECT_EQ(list.replace(place_of(base, 1), kSidorov), Outcome::kDone);
  EXPECT_EQ(records(base), (std::vector<ApplicantRecord>{kPetrova, kSidorov}));
  EXPECT_EQ(list.remove(place_of(base, 2)), Outcome::kDone);
  EXPECT_EQ(records(base), std::vector<ApplicantRecord>{kSidorov});
  ApplicantBase file;
  base_append(file, kIvanov);
  EXPECT_EQ(list.replace_all(file), Outcome::kDone);
  EXPECT_EQ(records(base), std::vector<ApplicantRecord>{kIvanov});
  // With no store there is nothing to fetch, and catching up still counts as done.
  EXPECT_EQ(list.catch_up(), Outcome::kDone);
}

// Two lists stand for two programs, each with its own base and its own connection to the same
// site. The members are built in the order declared, so the site and the bases must come before
// the lists that are initialised from them, and they also outlive them.
class SharedListTest : public ::testing::TestWithParam<Backend> {
 protected:
  test::StoreSite site{GetParam()};
  ApplicantBase ours_base, theirs_base;
  ApplicantList ours{ours_base, site.open()};
  ApplicantList theirs{theirs_base, site.open()};

  // Catches up, waiting a moment for a notification that may still be on its way.
  void catch_up(ApplicantList& list, std::size_t expected_size) {
    // Up to 200 rounds of 10 ms give a late notification about two seconds. Running out of rounds
    // is not reported here; the comparison of records after the call shows it. The size is the
    // sole condition, so pass the size expected once the change has arrived.
    for (int i = 0; i < 200; ++i) {
      list.catch_up();
      if (list.base().size() == expected_size) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, SharedListTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         test::backend_name);

TEST_P(SharedListTest, EachProgramSeesTheOthersChangesInStoredOrder) {
  ours.load();
  theirs.load();
  EXPECT_EQ(ours.append(kIvanov), Outcome::kDone);
  EXPECT_EQ(records(ours_base), std::vector<ApplicantRecord>{kIvanov});
  // Their list has not yet caught up with kIvanov when it commits, so the order checked below has
  // to come from the store and not from the order in which this list learned of the records.
  EXPECT_EQ(theirs.append(kPetrova), Outcome::kDone);
  catch_up(theirs, 2);
  EXPECT_EQ(records(theirs_base), (std::vector<ApplicantRecord>{kIvanov, kPetrova}))
      << "their own entry and ours, in commit order";
  catch_up(ours, 2);
  EXPECT_EQ(records(ours_base), records(theirs_base));

  // An edit moves the record to the end; a deletion takes it away, in both.
  EXPECT_EQ(theirs.replace(place_of(theirs_base, 1), kSidorov), Outcome::kDone);
  // Our base still holds the old record 1 here, so the place of record 2 is taken from our base
  // and not from theirs. The two changes touch different records and both succeed: 1 became
  // kSidorov, 2 goes, and one record is left.
  EXPECT_EQ(ours.remove(place_of(ours_base, 2)), Outcome::kDone);
  catch_up(ours, 1);
  catch_up(theirs, 1);
  EXPECT_EQ(records(ours_base), std::vector<ApplicantRecord>{kSidorov});
  EXPECT_EQ(records(theirs_base), std::vector<ApplicantRecord>{kSidorov});
  // A newly opened connection reads the store itself, so this does not depend on what either list
  // has cached.
  EXPECT_EQ(stored_records(*site.open()), std::vector<ApplicantRecord>{kSidorov});
}

TEST_P(SharedListTest, AChangeOfARecordAnotherProgramRemovedIsAConflictAndTheListCatchesUp) {
  ours.load();
  theirs.load();
  ours.append(kIvanov);
  ours.append(kPetrova);
  catch_up(theirs, 2);
  // The place is taken before the other program removes the record and used after it, as when a
  // user acts on a screen that is out of date.
  const ApplicantPlace seen = place_of(ours_base, 1);  // on our screen
  EXPECT_EQ(theirs.remove(place_of(theirs_base, 1)), Outcome::kDone);
  EXPECT_EQ(ours.replace(seen, kSidorov), Outcome::kConflict);
  EXPECT_EQ(records(ours_base), (std::vector<ApplicantRecord>{kIvanov, kPetrova}))
      << "nothing done before the catch-up";
  catch_up(ours, 1);
  EXPECT_EQ(records(ours_base), std::vector<ApplicantRecord>{kPetrova});
  EXPECT_EQ(stored_records(*site.open()), std::vector<ApplicantRecord>{kPetrova});
}

TEST_P(SharedListTest, ReplacingTheWholeListReachesEveryProgram) {
  ours.load();
  theirs.load();
  ours.append(kIvanov);
  ApplicantBase file;
  base_append(file, kPetrova);
  base_append(file, kSidorov);
  // Their list was loaded empty and never caught up with kIvanov, yet the replacement takes that
  // record out of the store as well.
  EXPECT_EQ(theirs.replace_all(file), Outcome::kDone);
  EXPECT_EQ(records(theirs_base), (std::vector<ApplicantRecord>{kPetrova, kSidorov}));
  catch_up(ours, 2);
  EXPECT_EQ(records(ours_base), (std::vector<ApplicantRecord>{kPetrova, kSidorov}));
}

// Another program's replacement comes to light when this one commits a change of its own,
// with no catch-up between: the list is read anew, its own change included.
TEST_P(SharedListTest, AReplacementSeenThroughOnesOwnCommitReloadsTheList) {
  ours.load();
  theirs.load();
  ours.append(kIvanov);
  ApplicantBase file;
  base_append(file, kPetrova);
  EXPECT_EQ(theirs.replace_all(file), Outcome::kDone);
  // The base goes from kIvanov alone to kPetrova and kSidorov in this one call: the replaced list
  // is read and the new record stands behind it.
  EXPECT_EQ(ours.append(kSidorov), Outcome::kDone);
  EXPECT_EQ(records(ours_base), (std::vector<ApplicantRecord>{kPetrova, kSidorov}));
  // An edit of a record the replacement took away is a conflict, and the next catch-up
  // leaves nothing of the old list.
  base_append(file, kIvanov);
  EXPECT_EQ(theirs.replace_all(file), Outcome::kDone);
  // Record 3 is still in our base, but the second replacement put kPetrova and kIvanov in the
  // store, so there is nothing left there to remove.
  EXPECT_EQ(ours.remove(place_of(ours_base, 3)), Outcome::kConflict);
  catch_up(ours, 2);
  EXPECT_EQ(records(ours_base), (std::vector<ApplicantRecord>{kPetrova, kIvanov}));
  EXPECT_EQ(records(ours_base), stored_records(*site.open()));
}

// Enough removals that the base reclaims their bytes and its records move: the list finds
// them again, and later changes still reach the right records.
TEST_P(SharedListTest, TheListKeepsTrackOfRecordsThatMoveInTheBase) {
  ours.load();
  ApplicantBase file;
  ApplicantRecord r = kIvanov;
  for (int i = 0; i < 3000; ++i) {
    r.number = static_cast<std::int16_t>(i);
    // The 40 letters make the records long, so that the removals free many bytes; the number at
    // the end keeps the surnames distinct.
    r.full_name.surname = std::string(40, 'A') + std::to_string(i);
    base_append(file, r);
  }
  ours.replace_all(file);
  theirs.load();
  // The two loops remove the numbers that leave remainder 0 and then 1 when divided by 3, a
  // thousand each. What stays is 2, 5, 8 and so on up to 2999, a thousand records spread over the
  // whole base. The place is looked up anew in each round because earlier removals may have moved
  // the record.
  for (int i = 0; i < 3000; i += 3) {
    ASSERT_EQ(theirs.remove(place_of(theirs_base, static_cast<std::int16_t>(i))), Outcome::kDone);
  }
  for (int i = 1; i < 3000; i += 3) {
    ASSERT_EQ(theirs.remove(place_of(theirs_base, static_cast<std::int16_t>(i))), Outcome::kDone);
  }
  catch_up(ours, 1000);
  EXPECT_EQ(records(ours_base), records(theirs_base));
  // These two changes use the last and the first of the surviving records. kPetrova is numbered 2
  // as well, so the whole lists are compared afterwards to show that both programs lost the same
  // record.
  EXPECT_EQ(ours.replace(place_of(ours_base, 2999), kPetrova), Outcome::kDone);
  EXPECT_EQ(ours.remove(place_of(ours_base, 2)), Outcome::kDone);
  catch_up(theirs, 999);
  EXPECT_EQ(records(ours_base), records(theirs_base));
  EXPECT_EQ(records(ours_base), stored_records(*site.open()));
}

TEST(SharedListOutboxTest, AChangeTheStoreCannotTakeWaitsAndIsCommittedOnceWhenItCan) {
  test::StoreSite site(Backend::kSqlite);
  ApplicantBase base;
  ApplicantList list(base, site.open());
  list.load();
  list.append(kIvanov);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((site.dir().path() / "shared.db").c_str(), &other), SQLITE_OK);
  // A second connection to the same database file holds an exclusive transaction, which keeps the
  // list's own connection from writing until the rollback.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  EXPECT_EQ(list.append(kPetrova), Outcome::kKept);
  EXPECT_EQ(list.fault(), site.uri() + ": the database is locked by another program");
  EXPECT_EQ(list.cause(), store::Cause::kLocked);
  // This change has to queue even though its record is in the store: sent ahead of the waiting
  // append, it would break the order in which the changes were made.
  EXPECT_EQ(list.remove(place_of(base, 1)), Outcome::kKept) << "behind the first";
  EXPECT_EQ(list.waiting(), 2U);
  EXPECT_EQ(records(base), std::vector<ApplicantRecord>{kIvanov}) << "the base holds the store's";
  ApplicantBase intended;
  // The intended list is the base with the waiting changes applied in order: kIvanov, plus
  // kPetrova, minus kIvanov, leaves kPetrova.
  list.intended(intended);
  EXPECT_EQ(records(intended), std::vector<ApplicantRecord>{kPetrova});

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(list.catch_up(), Outcome::kDone);
  EXPECT_EQ(list.waiting(), 0U);
  EXPECT_EQ(list.fault(), "");
  EXPECT_EQ(records(base), std::vector<ApplicantRecord>{kPetrova});
  // A single kPetrova in the store shows that the waiting append was not committed twice.
  EXPECT_EQ(stored_records(*site.open()), std::vector<ApplicantRecord>{kPetrova});
}

TEST(SharedListOutboxTest, OnceTheStoreIsBackTheNextChangeIsDoneBehindTheWaitingOnes) {
  test::StoreSite site(Backend::kSqlite);
  ApplicantBase base;
  ApplicantList list(base, site.open());
  list.load();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((site.dir().path() / "shared.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(list.append(kIvanov), Outcome::kKept);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // No catch-up comes between: the append itself first sends the waiting kIvanov, which is why
  // kIvanov is stored ahead of kPetrova.
  EXPECT_EQ(list.append(kPetrova), Outcome::kDone);
  EXPECT_EQ(list.waiting(), 0U);
  EXPECT_EQ(stored_records(*site.open()), (std::vector<ApplicantRecord>{kIvanov, kPetrova}));
}

TEST(SharedListOutboxTest, AViewersChangeIsRefusedAndNotKept) {
  test::StoreSite site(Backend::kPostgres);
  // The record is put in through a connection opened with the default rights, since the viewer's
  // own list could not add it.
  site.open()->append(kIvanov, store::new_token());
  ApplicantBase base;
  ApplicantList list(base, site.open("applicants_viewer"));
  list.load();
  EXPECT_EQ(records(base), std::vector<ApplicantRecord>{kIvanov});
  EXPECT_EQ(list.append(kPetrova), Outcome::kNoRight);
  EXPECT_EQ(list.remove(place_of(base, 1)), Outcome::kNoRight);
  // A missing right differs from a locked store: the change is turned down at once and does not
  // enter the outbox.
  EXPECT_EQ(list.waiting(), 0U);
  EXPECT_EQ(records(base), std::vector<ApplicantRecord>{kIvanov});
}

// A follower that keeps its own copy of the list from what it is told.
class Mirror : public ApplicantList::Follower {
 public:
  explicit Mirror(const ApplicantList& list) : list_(list) {}
  // Clearing first lets a reset arrive at any time, also over rows already collected. The views
  // are copied into records because the mirror keeps them after the walk has ended.
  void reset() override {
    rows.clear();
    list_.for_each_stored([&](store::RecordId id, const ApplicantView& v) {
      ApplicantRecord r;
      copy_to(v, r);
      rows.emplace_back(id, r);
    });
  }
  void appended(store::RecordId id, const ApplicantRecord& record) override {
    // A failed assertion returns from this method, so a record that arrives out of order is
    // reported and not added.
    ASSERT_TRUE(rows.empty() || rows.back().first < id) << "ids ascend in stored order";
    rows.emplace_back(id, record);
  }
  // An id the mirror does not hold erases nothing.
  void removed(store::RecordId id) override {
    std::erase_if(rows, [&](const auto& row) { return row.first == id; });
  }
  std::vector<ApplicantRecord> records() const {
    std::vector<ApplicantRecord> out;
    for (const auto& row : rows) out.push_back(row.second);
    return out;
  }
  // Public, so that a test can look at the ids as well as the records.
  std::vector<std::pair<store::RecordId, ApplicantRecord>> rows;

 private:
  const ApplicantList& list_;
};

TEST(ApplicantListTest, AFollowerWithoutAStoreIsToldToReadTheListAnew) {
  ApplicantBase base;
  ApplicantList list(base);
  Mirror mirror(list);
  list.follow(&mirror);
  list.append(kIvanov);
  list.append(kPetrova);
  list.remove(place_of(base, 1));
  EXPECT_EQ(mirror.records(), std::vector<ApplicantRecord>{kPetrova});
  ASSERT_EQ(mirror.rows.size(), 1U);
  // kPetrova was second when appended and moved up when the first record went, so its id is now 1.
  // Such ids hold until the next change.
  EXPECT_EQ(mirror.rows[0].first, 1) << "positions stand for ids";
}

TEST_P(SharedListTest, AFollowerHoldsWhatTheBaseHoldsThroughEveryKindOfChange) {
  Mirror mirror(ours);
  // Following starts before the load, so the mirror hears of the first reading too.
  ours.follow(&mirror);
  ours.load();
  theirs.load();
  ours.append(kIvanov);
  theirs.append(kPetrova);
  catch_up(ours, 2);
  EXPECT_EQ(mirror.records(), records(ours_base));
  ours.replace(place_of(ours_base, 1), kSidorov);
  theirs.remove(place_of(theirs_base, 2));
  catch_up(ours, 1);
  EXPECT_EQ(mirror.records(), records(ours_base));
  ApplicantBase file;
  base_append(file, kIvanov);
  base_append(file, kPetrova);
  theirs.replace_all(file);
  catch_up(ours, 2);
  EXPECT_EQ(mirror.records(), records(ours_base));
  EXPECT_EQ(mirror.records(), (std::vector<ApplicantRecord>{kIvanov, kPetrova}));
  // The list belongs to the fixture and outlives the local mirror, so it must let go of the
  // pointer before the mirror is destroyed.
  ours.follow(nullptr);
}

}  // namespace
}  // namespace applicants
