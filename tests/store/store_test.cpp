// The store's contract, the same on SQLite and on PostgreSQL: stored order and ids, versions
// and conflicts, the change log, retried changes, the replacement of the whole list, texts.

#include "store/store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "store/stored_text.hpp"
#include "support/sample_applicants.hpp"
#include "support/store_site.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using store::Change;
using test::applicant;
using test::operator""_f;
using test::Backend;
using test::kIvanov;
using test::kPetrova;
using test::kSidorov;
using test::stored;
using test::stored_records;

class StoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  test::StoreSite site{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         test::backend_name);

TEST_P(StoreTest, ANewStoreIsEmptyAndKeepsWhatIsCommittedAcrossOpenings) {
  {
    auto s = site.open();
    EXPECT_TRUE(stored(*s).empty());
    EXPECT_EQ(s->read_all([](const store::StoredApplicant&) {}), 0);
    EXPECT_TRUE(s->append(kIvanov, store::new_token()).applied);
  }
  auto again = site.open();
  EXPECT_EQ(stored_records(*again), std::vector<ApplicantRecord>{kIvanov});
}

TEST_P(StoreTest, AppendsTakeAscendingIdsInStoredOrderAtVersionOne) {
  auto s = site.open();
  std::vector<store::RecordId> ids;
  for (const auto& r : {kIvanov, kPetrova, kSidorov}) {
    const auto done = s->append(r, store::new_token());
    ASSERT_TRUE(done.applied);
    ASSERT_TRUE(done.appended);
    EXPECT_EQ(done.appended->version, 1);
    EXPECT_EQ(done.appended->record, r);
    ids.push_back(done.appended->id);
  }
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
  const auto all = stored(*s);
  ASSERT_EQ(all.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(all[i].id, ids[i]);
  EXPECT_EQ(stored_records(*s), (std::vector<ApplicantRecord>{kIvanov, kPetrova, kSidorov}));
}

TEST_P(StoreTest, AnEditMovesTheRecordToTheEndUnderANewIdAndTheNextVersion) {
  auto s = site.open();
  const auto first = *s->append(kIvanov, store::new_token()).appended;
  s->append(kPetrova, store::new_token());
  ApplicantRecord edited = kIvanov;
  edited.marks.mark1 = 3;
  const auto done = s->replace(first.id, first.version, edited, store::new_token());
  ASSERT_TRUE(done.applied);
  EXPECT_GT(done.appended->id, first.id);
  EXPECT_EQ(done.appended->version, 2);
  EXPECT_EQ(stored_records(*s), (std::vector<ApplicantRecord>{kPetrova, edited}));
}

// A change names the version it saw: another program's edit or deletion in between makes it a
// conflict, and nothing changes.
TEST_P(StoreTest, ChangesOfARecordChangedOrRemovedMeanwhileAreConflictsThatChangeNothing) {
  struct Case {
    const char* name;
    bool other_removes;  // else the other program edits
    bool we_remove;      // else we edit
  };
  for (const Case c :
       {Case{"edit after edit", false, false}, Case{"delete after edit", false, true},
        Case{"edit after delete", true, false}, Case{"delete after delete", true, true}}) {
    SCOPED_TRACE(c.name);
    auto ours = site.open();
    auto theirs = site.open();
    theirs->replace_all([](ApplicantRecord&) { return false; }, store::new_token());
    const auto seen = *ours->append(kIvanov, store::new_token()).appended;
    ApplicantRecord their_edit = kIvanov;
    their_edit.sheet_number = 999;
    if (c.other_removes) {
      ASSERT_TRUE(theirs->remove(seen.id, seen.version, store::new_token()).applied);
    } else {
      ASSERT_TRUE(theirs->replace(seen.id, seen.version, their_edit, store::new_token()).applied);
    }
    const auto before = stored_records(*ours);
    const auto done = c.we_remove
                          ? ours->remove(seen.id, seen.version, store::new_token())
                          : ours->replace(seen.id, seen.version, kPetrova, store::new_token());
    EXPECT_FALSE(done.applied);
    EXPECT_EQ(stored_records(*ours), before);
  }
}

TEST_P(StoreTest, TheChangeLogHoldsEachChangeInCommitOrderWithTheAppendedRecords) {
  auto s = site.open();
  auto other = site.open();
  const auto start = s->read_all([](const store::StoredApplicant&) {});
  const auto ivanov = *other->append(kIvanov, store::new_token()).appended;
  const auto petrova = *other->append(kPetrova, store::new_token()).appended;
  other->remove(ivanov.id, ivanov.version, store::new_token());
  const auto edited =
      *other->replace(petrova.id, petrova.version, kSidorov, store::new_token()).appended;

  const auto changes = s->changes_since(start);
  ASSERT_EQ(changes.size(), 5U);
  for (std::size_t i = 1; i < changes.size(); ++i) {
    EXPECT_GT(changes[i].sequence, changes[i - 1].sequence);
  }
  EXPECT_EQ(changes[0].what, Change::What::kAppend);
  EXPECT_EQ(changes[0].id, ivanov.id);
  EXPECT_FALSE(changes[0].appended) << "removed since: no record to append";
  EXPECT_EQ(changes[1].id, petrova.id);
  EXPECT_FALSE(changes[1].appended) << "edited since: its old form is gone";
  EXPECT_EQ(changes[2].what, Change::What::kRemove);
  EXPECT_EQ(changes[2].id, ivanov.id);
  EXPECT_EQ(changes[3].what, Change::What::kRemove);
  EXPECT_EQ(changes[3].id, petrova.id);
  EXPECT_EQ(changes[4].what, Change::What::kAppend);
  ASSERT_TRUE(changes[4].appended);
  EXPECT_EQ(changes[4].appended->id, edited.id);
  EXPECT_EQ(changes[4].appended->version, 2);
  EXPECT_EQ(changes[4].appended->record, kSidorov);

  EXPECT_TRUE(s->changes_since(changes[4].sequence).empty());
  EXPECT_EQ(s->changes_since(changes[3].sequence).size(), 1U);
}

TEST_P(StoreTest, AnotherProgramsCommitIsNoticedAndNothingElseIs) {
  auto s = site.open();
  auto other = site.open();
  s->read_all([](const store::StoredApplicant&) {});
  s->may_have_changed();  // whatever opening and reading left
  EXPECT_FALSE(s->may_have_changed());
  other->append(kIvanov, store::new_token());
  // A notification may take a moment to arrive over a socket.
  bool noticed = false;
  for (int i = 0; i < 200 && !noticed; ++i) {
    noticed = s->may_have_changed();
    if (!noticed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(noticed);
  s->changes_since(0);
  EXPECT_FALSE(s->may_have_changed());
}

// A change retried because its outcome was lost with the link: its token shows it was
// committed, and it is not made twice.
TEST_P(StoreTest, AChangeRetriedWithItsTokenIsMadeOnce) {
  auto s = site.open();
  const std::string token = store::new_token();
  EXPECT_FALSE(s->committed(token));
  const auto first = s->append(kIvanov, token);
  ASSERT_TRUE(first.applied);
  EXPECT_TRUE(s->committed(token));
  const auto again = s->append(kIvanov, token);
  EXPECT_TRUE(again.applied);
  EXPECT_EQ(again.sequence, first.sequence);
  EXPECT_EQ(stored_records(*s), std::vector<ApplicantRecord>{kIvanov});

  const auto id = first.appended->id;
  const std::string remove_token = store::new_token();
  EXPECT_TRUE(s->remove(id, 1, remove_token).applied);
  EXPECT_TRUE(s->remove(id, 1, remove_token).applied) << "the retry reports the first outcome";
  EXPECT_TRUE(stored(*s).empty());
}

TEST_P(StoreTest, ReplacingTheWholeListIsOneChangeOthersSeeWholeOrNotAtAll) {
  auto s = site.open();
  auto reader = site.open();
  s->append(kIvanov, store::new_token());
  const auto start = reader->read_all([](const store::StoredApplicant&) {});
  const std::vector<ApplicantRecord> file = {kPetrova, kSidorov, kPetrova};
  std::size_t next = 0;
  // The reader looks while the replacement is half done: on SQLite it sees the old list,
  // whole; on PostgreSQL the replacement empties the table at once (no dead list left
  // behind), so the reader waits for it and gives up in time, as at a lock, never seeing part.
  const bool pg = site.backend() == Backend::kPostgres;
  std::vector<ApplicantRecord> seen_midway;
  std::optional<store::Cause> midway_fault;
  const auto done = s->replace_all(
      [&](ApplicantRecord& r) {
        if (next == 2) {
          try {
            seen_midway = stored_records(*reader);
          } catch (const store::StoreError& e) {
            midway_fault = e.cause();
          }
        }
        if (next == file.size()) return false;
        r = file[next++];
        return true;
      },
      store::new_token());
  ASSERT_TRUE(done.applied);
  if (pg) {
    EXPECT_EQ(midway_fault, store::Cause::kLocked);
  } else {
    EXPECT_EQ(seen_midway, std::vector<ApplicantRecord>{kIvanov});
  }
  EXPECT_EQ(stored_records(*reader), file);
  const auto changes = reader->changes_since(start);
  ASSERT_EQ(changes.size(), 1U);
  EXPECT_EQ(changes[0].what, Change::What::kReplaceAll);
}

// Texts are UTF-8 in the store, readable by other tools, and every CP866 byte but NUL comes
// back as it went in: control codes, the box drawing, the no-break space.
TEST_P(StoreTest, EveryCp866ByteButNulComesBackUnchanged) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  ApplicantRecord r = kIvanov;
  r.full_name.surname = all;
  r.full_name.first_name = all.substr(0, 40);
  r.full_name.patronymic = all.substr(120);
  r.sex = std::string(1, '\t');
  r.number = -32768;
  r.sheet_number = 32767;
  auto s = site.open();
  s->append(r, store::new_token());
  EXPECT_EQ(stored_records(*site.open()), std::vector<ApplicantRecord>{r});
  const auto changes = site.open()->changes_since(0);
  ASSERT_EQ(changes.size(), 1U);
  EXPECT_EQ(changes[0].appended->record, r);
}

// A long list is read whole, in stored order, ids and versions with their records, gaps in the
// ids too.
TEST_P(StoreTest, ALongListIsReadWholeAndInOrder) {
  auto s = site.open();
  std::vector<ApplicantRecord> list;
  ApplicantRecord r = kIvanov;
  for (int i = 0; i < 250'000; ++i) {
    r.number = static_cast<std::int16_t>(i);
    r.sheet_number = static_cast<std::int16_t>(i / 7);
    list.push_back(r);
  }
  std::size_t next = 0;
  s->replace_all(
      [&](ApplicantRecord& out) {
        if (next == list.size()) return false;
        out = list[next++];
        return true;
      },
      store::new_token());
  // Gaps in the ids, and an edit at the end.
  const auto all = stored(*s);
  for (std::size_t i = 240'000; i >= 10'000; i -= 10'000) {
    s->remove(all[i].id, 1, store::new_token());
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
  const auto edited = s->replace(all[5].id, 1, kPetrova, store::new_token());
  list.erase(list.begin() + 5);
  list.push_back(kPetrova);

  const auto read = stored(*site.open());
  ASSERT_EQ(read.size(), list.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    ASSERT_EQ(read[i].record, list[i]) << i;
    if (i > 0) {
      ASSERT_LT(read[i - 1].id, read[i].id) << i;
    }
  }
  EXPECT_EQ(read.back().id, edited.appended->id);
  EXPECT_EQ(read.back().version, 2);
}

// Runs `sql` on the site's database outside the store; the rows it returns, a line each,
// columns between "|" (as psql -At prints them).
// Runs `f`, which must throw a StoreError; returns it.
template <class F>
store::StoreError error_of(F&& f) {
  try {
    f();
  } catch (const store::StoreError& e) {
    return e;
  }
  ADD_FAILURE() << "no fault";
  return store::StoreError(store::Fault::kUnusable, "");
}

std::string run_sql(test::StoreSite& site, const std::string& sql) {
  if (site.backend() == Backend::kPostgres) return site.server().sql(sql);
  sqlite3* db = nullptr;
  std::string out;
  const std::string path = (site.dir().path() / "shared.db").string();
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(
      db, sql.c_str(),
      [](void* to, int n, char** values, char**) {
        auto& text = *static_cast<std::string*>(to);
        for (int k = 0; k < n; ++k) {
          if (k > 0) text += '|';
          text += values[k] ? values[k] : "";
        }
        text += '\n';
        return 0;
      },
      &out, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
  return out;
}

// The tables as the first release made them, on each back end.
const char* const kFirstSchema[] = {
    R"sql(
CREATE TABLE applicant (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  version INTEGER NOT NULL,
  number INTEGER NOT NULL,
  surname TEXT NOT NULL,
  first_name TEXT NOT NULL,
  patronymic TEXT NOT NULL,
  sex TEXT NOT NULL,
  sheet_number INTEGER NOT NULL,
  mark1 INTEGER NOT NULL,
  mark2 INTEGER NOT NULL,
  mark3 INTEGER NOT NULL
);
CREATE TABLE applicant_change (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  what TEXT NOT NULL,
  id INTEGER NOT NULL,
  token TEXT UNIQUE
);
)sql",
    R"sql(
CREATE TABLE applicant (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  version bigint NOT NULL,
  number smallint NOT NULL,
  surname text NOT NULL,
  first_name text NOT NULL,
  patronymic text NOT NULL,
  sex text NOT NULL,
  sheet_number smallint NOT NULL,
  mark1 smallint NOT NULL,
  mark2 smallint NOT NULL,
  mark3 smallint NOT NULL
);
CREATE TABLE applicant_change (
  seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  what char(1) NOT NULL,
  id bigint NOT NULL,
  token text UNIQUE
);
)sql"};

constexpr const char* kStoredColumns =
    "SELECT version, number, surname, first_name, patronymic, sex, sheet_number, mark1, "
    "mark2, mark3 FROM applicant ORDER BY id";

// A new store's applicant table has the columns, types and order of the first release's.
TEST_P(StoreTest, ANewStoresTableHasTheColumnsOfTheFirstRelease) {
  site.open();
  const bool pg = site.backend() == Backend::kPostgres;
  EXPECT_EQ(run_sql(site, pg ? "SELECT column_name, data_type, is_nullable FROM "
                               "information_schema.columns WHERE table_name = 'applicant' "
                               "ORDER BY ordinal_position"
                             : "SELECT name, type, \"notnull\" FROM pragma_table_info('applicant') "
                               "ORDER BY cid"),
            pg ? "id|bigint|NO\nversion|bigint|NO\nnumber|smallint|NO\nsurname|text|NO\n"
                 "first_name|text|NO\npatronymic|text|NO\nsex|text|NO\nsheet_number|smallint|NO\n"
                 "mark1|smallint|NO\nmark2|smallint|NO\nmark3|smallint|NO\n"
               : "id|INTEGER|0\nversion|INTEGER|1\nnumber|INTEGER|1\nsurname|TEXT|1\n"
                 "first_name|TEXT|1\npatronymic|TEXT|1\nsex|TEXT|1\nsheet_number|INTEGER|1\n"
                 "mark1|INTEGER|1\nmark2|INTEGER|1\nmark3|INTEGER|1\n");
}

// A database the first release made is read and written column by column as it was: each
// field under its own name, whichever way in (a row, the log, the whole list) or out.
TEST_P(StoreTest, ADatabaseOfTheFirstReleaseIsReadAndWrittenByColumnName) {
  const bool pg = site.backend() == Backend::kPostgres;
  if (!pg) std::filesystem::remove(site.dir().path() / "shared.db");  // the site's new list
  run_sql(site, kFirstSchema[pg ? 1 : 0]);
  run_sql(site,
          "INSERT INTO applicant (version, number, surname, first_name, patronymic, sex, "
          "sheet_number, mark1, mark2, mark3) VALUES (1, 7, 'Иванов', 'Иван', 'Иванович', 'м', "
          "101, 5, 4, 3)");
  const ApplicantRecord by_hand = applicant(
      "number"_f = 7, "surname"_f = "Иванов", "first_name"_f = "Иван", "patronymic"_f = "Иванович",
      "sex"_f = "м", "sheet_number"_f = 101, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 3);
  auto s = site.open();
  EXPECT_EQ(stored_records(*s), std::vector<ApplicantRecord>{by_hand});
  ASSERT_TRUE(s->append(kPetrova, store::new_token()).applied);
  EXPECT_EQ(run_sql(site, kStoredColumns),
            "1|7|Иванов|Иван|Иванович|м|101|5|4|3\n1|2|Петрова|Анна|Сергеевна|ж|102|3|4|5\n");
  const auto changes = site.open()->changes_since(0);
  ASSERT_EQ(changes.size(), 1U);
  EXPECT_EQ(changes[0].appended->record, kPetrova);
  bool given = false;
  s->replace_all(
      [&](ApplicantRecord& out) {
        out = kSidorov;
        return !std::exchange(given, true);
      },
      store::new_token());
  EXPECT_EQ(run_sql(site, kStoredColumns), "1|3|Сидоров|Сидор|Сидорович|м|103|2|2|2\n");
  EXPECT_EQ(stored_records(*site.open()), std::vector<ApplicantRecord>{kSidorov});
}

// The store keeps the version of its tables. A list of the first release (no version) is
// brought up to date by its owner's start, after an operator's start was refused with the
// reason; a list a newer program made is refused naming both versions, and left as it was.
TEST_P(StoreTest, AnOlderSchemaIsBroughtUpToDateByTheOwnerAndANewerOneIsRefused) {
  const bool pg = site.backend() == Backend::kPostgres;
  const char* version = pg ? "SELECT version FROM applicant_schema" : "PRAGMA user_version";
  site.open();
  EXPECT_EQ(run_sql(site, version), "1\n") << "a new list";

  if (pg) {
    run_sql(site, "DROP TABLE applicant, applicant_change, applicant_schema");
  } else {
    std::filesystem::remove(site.dir().path() / "shared.db");
  }
  run_sql(site, kFirstSchema[pg ? 1 : 0]);
  if (pg) {
    site.server().sql(
        "GRANT SELECT, INSERT, DELETE ON applicant, applicant_change TO "
        "applicants_operator;");
    const auto e = error_of([&] { site.open("applicants_operator"); });
    EXPECT_EQ(e.fault(), store::Fault::kNoRight);
    EXPECT_EQ(std::string(e.what()),
              site.uri("applicants_operator") +
                  ": the list's schema is version 0, older than this program's 1: the owner "
                  "must start the program on it once to bring it up to date");
  }
  site.open()->append(kPetrova, store::new_token());
  EXPECT_EQ(run_sql(site, version), "1\n");
  if (pg) {
    EXPECT_EQ(stored_records(*site.open("applicants_operator")).size(), 1U);
  }

  run_sql(site, pg ? "UPDATE applicant_schema SET version = 2" : "PRAGMA user_version = 2");
  const auto e = error_of([&] { site.open(); });
  EXPECT_EQ(e.fault(), store::Fault::kUnusable);
  EXPECT_EQ(std::string(e.what()), site.uri() +
                                       ": the list was made by a newer program (its schema is "
                                       "version 2, this program's 1)");
  EXPECT_EQ(run_sql(site, version), "2\n");
}

TEST(StoredTextTest, TheStoredFormIsTheUtf8OfTheScreensGlyphsAndGoesBackExactly) {
  using namespace literals;
  EXPECT_EQ(store::to_stored("Иванов"_cp866), "Иванов");
  EXPECT_EQ(store::to_stored("plain"), "plain");
  EXPECT_EQ(store::to_stored("\x01\x1F"), "\x01\x1F") << "control codes as themselves";
  EXPECT_EQ(store::to_stored("\xFF"), "\u00A0");
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(store::from_stored(store::to_stored(one)), one) << b;
  }
  EXPECT_EQ(store::from_stored("Ж\u2603x"), "Ж"_cp866.data() + std::string("x"))
      << "a character CP866 lacks is dropped";
  EXPECT_EQ(store::from_stored("\u00E9\u0401\u00B0"), "\xF0\xF8") << "two-byte forms too";
  EXPECT_EQ(store::from_stored("a\xD0"), "a") << "a form cut short is dropped";
}

TEST(StoreNameTest, OnlyTheThreeSchemesNameAStore) {
  struct Case {
    const char* uri;
    bool store;
  };
  for (const Case c : {Case{"sqlite:/tmp/a.db", true}, Case{"postgresql://host/db", true},
                       Case{"postgres:///db", true}, Case{"bit.dat", false}, Case{"sqlite", false},
                       Case{"postgresql:/x", false}}) {
    EXPECT_EQ(store::is_store_uri(c.uri), c.store) << c.uri;
  }
  try {
    store::open_store("sqlite:");
    ADD_FAILURE() << "an empty path opened";
  } catch (const store::StoreError& e) {
    EXPECT_EQ(e.fault(), store::Fault::kUnusable);
    EXPECT_STREQ(e.what(), "sqlite:: no database file named");
  }
}

TEST(StoreTokenTest, TokensDiffer) {
  const std::string a = store::new_token();
  EXPECT_EQ(a.size(), 32U);
  EXPECT_NE(a, store::new_token());
}

}  // namespace
}  // namespace applicants
