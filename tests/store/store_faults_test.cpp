// The store's faults, made real: a file that is no database, another program's lock held past
// the busy timeout, a full disk under the database file, a refused login, a password written
// into the URI, a session ended by the server in the middle of a transaction, a server
// stopped and started again, a role that may only read. Each gives a clear message, loses
// nothing committed and hangs nothing; a change that failed is made once when retried.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "store/store.hpp"
#include "support/link_proxy.hpp"
#include "support/sample_applicants.hpp"
#include "support/store_site.hpp"

namespace applicants {
namespace {

using store::Fault;
using store::StoreError;
using test::applicant;
using test::Backend;
using test::kIvanov;
using test::kPetrova;
using test::kSidorov;
using test::stored;
using test::stored_records;
using Clock = std::chrono::steady_clock;

// Runs `f`, which must throw a StoreError; returns it.
template <class F>
StoreError error_of(F&& f) {
  try {
    f();
  } catch (const StoreError& e) {
    return e;
  }
  ADD_FAILURE() << "no fault";
  return StoreError(Fault::kUnusable, "");
}

std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SqliteFaultsTest, AFileThatIsNoDatabaseIsRefusedAndLeftAsItWas) {
  test::TempDir dir;
  const auto path = dir.path() / "bit.dat";
  const std::string text = "not a database, but a data file someone named\r\n";
  dir.write("bit.dat", text);
  const auto e = error_of([&] { store::open_store("sqlite:" + path.string()); });
  EXPECT_EQ(e.fault(), Fault::kUnusable);
  EXPECT_EQ(std::string(e.what()), "sqlite:" + path.string() + ": the file is not a database");
  EXPECT_EQ(contents(path), text);
}

TEST(SqliteFaultsTest, AMissingDirectoryIsNamed) {
  const auto e = error_of([] { store::open_store("sqlite:/nonexistent-dir/x.db"); });
  EXPECT_EQ(e.fault(), Fault::kUnusable);
  EXPECT_STREQ(e.what(),
               "sqlite:/nonexistent-dir/x.db: the database file cannot be opened or created");
}

// Another program holds the write lock longer than the busy timeout: the change gives up after
// the timeout, not later; reading goes on meanwhile (WAL); once the lock is gone the retried
// change is made once.
TEST(SqliteFaultsTest, ALockHeldPastTheBusyTimeoutFailsTheChangeInTimeAndTheRetryMakesItOnce) {
  test::StoreSite site(Backend::kSqlite);
  auto s = site.open();
  s->append(kIvanov, store::new_token());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((site.dir().path() / "shared.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  const std::string token = store::new_token();
  const auto start = Clock::now();
  const auto e = error_of([&] { s->append(kIvanov, token); });
  const auto waited = Clock::now() - start;
  EXPECT_EQ(e.fault(), Fault::kUnavailable);
  EXPECT_EQ(std::string(e.what()), site.uri() + ": the database is locked by another program");
  EXPECT_EQ(e.cause(), store::Cause::kLocked);
  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(stored_records(*s).size(), 1U) << "reading goes on under the lock";

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(s->append(kIvanov, token).applied);
  EXPECT_TRUE(s->append(kIvanov, token).applied);
  EXPECT_EQ(stored_records(*s).size(), 2U);
}

// A database file no one may write, root included (immutable): a change is refused as a
// matter of rights at once, not kept for a retry that can never succeed.
TEST(SqliteFaultsTest, AFileThatMayNotBeWrittenIsAMatterOfRights) {
  test::StoreSite site(Backend::kSqlite);
  site.open()->append(kIvanov, store::new_token());
  const std::string path = (site.dir().path() / "shared.db").string();
  if (std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no immutable files on this file system";
  }
  struct Thaw {
    std::string path;
    ~Thaw() { std::system(("chattr -i '" + path + "'").c_str()); }
  } thaw{path};
  const auto e = error_of([&] { site.open()->append(kPetrova, store::new_token()); });
  EXPECT_EQ(e.fault(), Fault::kNoRight) << e.what();
  EXPECT_EQ(std::string(e.what()), site.uri() + ": the database may not be written");
}

// The database file deleted, or another renamed over it, under a running program: nothing
// more is read from or committed to the file the program still holds open, which no other
// program sees; each change fails as one to retry, naming the reason.
TEST(SqliteFaultsTest, ADatabaseFileDeletedOrReplacedUnderARunningProgramTakesNoMoreChanges) {
  struct Case {
    const char* name;
    void (*act)(const std::filesystem::path& dir);
  };
  const Case cases[] = {
      {"deleted",
       [](const std::filesystem::path& dir) {
         for (const char* f : {"shared.db", "shared.db-wal", "shared.db-shm"}) {
           std::filesystem::remove(dir / f);
         }
       }},
      {"renamed over",
       [](const std::filesystem::path& dir) {
         store::open_store("sqlite:" + (dir / "other.db").string())
             ->append(kSidorov, store::new_token());
         std::filesystem::rename(dir / "other.db", dir / "shared.db");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::StoreSite site(Backend::kSqlite);
    auto s = site.open();
    s->append(kIvanov, store::new_token());
    s->may_have_changed();
    c.act(site.dir().path());
    EXPECT_TRUE(s->may_have_changed());
    const std::string token = store::new_token();
    for (const auto& e : {error_of([&] { s->append(kPetrova, token); }),
                          error_of([&] { s->changes_since(0); }), error_of([&] { stored(*s); })}) {
      EXPECT_EQ(e.fault(), Fault::kUnavailable);
      EXPECT_EQ(e.cause(), store::Cause::kReplaced);
      EXPECT_EQ(std::string(e.what()), site.uri() + ": the database file was replaced or deleted");
    }
    if (std::filesystem::exists(site.dir().path() / "shared.db")) {
      EXPECT_EQ(stored_records(*site.open()), std::vector<ApplicantRecord>{kSidorov});
    }
  }
}

// The database file damaged under a running program (its pages overwritten in place): the
// damage is named as damage, and the change waits for a retry rather than being refused as a
// matter of rights.
TEST(SqliteFaultsTest, ADatabaseFileDamagedUnderARunningProgramIsNamedAsDamaged) {
  test::StoreSite site(Backend::kSqlite);
  site.open()->append(kIvanov, store::new_token());
  auto s = site.open();
  {
    std::fstream out(site.dir().path() / "shared.db",
                     std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(4096);
    const std::string junk(std::size_t{4} * 4096, 'x');
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const auto e = error_of([&] { s->append(kPetrova, store::new_token()); });
  EXPECT_EQ(e.fault(), Fault::kUnavailable) << e.what();
  EXPECT_EQ(e.cause(), store::Cause::kDamaged) << e.what();
  EXPECT_EQ(std::string(e.what()), site.uri() + ": the database is damaged");
}

// Replacing the whole SQLite list is its file owner's: another login that may write the file
// enters records, but is told before anything is tried that it may not replace the list, and
// a replacement it tries all the same changes nothing.
TEST(SqliteFaultsTest, OnlyTheFilesOwnerMayReplaceTheWholeList) {
  if (::geteuid() != 0) GTEST_SKIP() << "another login needs root to become it";
  test::StoreSite site(Backend::kSqlite);
  site.open()->append(kIvanov, store::new_token());
  EXPECT_TRUE(site.open()->may_replace_all());
  namespace fs = std::filesystem;
  fs::permissions(site.dir().path(), fs::perms::all);
  for (const char* f : {"shared.db", "shared.db-wal", "shared.db-shm"}) {
    if (fs::exists(site.dir().path() / f)) {
      fs::permissions(site.dir().path() / f,
                      fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                         fs::perms::others_exec));
    }
  }
  const std::string uri = site.uri();
  // The other login's program, in a process of its own: 0 when all went as it should, else
  // the step that did not.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int step = 1;
    try {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(step);
      auto s = store::open_store(uri, store::Open::kExisting);
      step = 2;
      if (s->may_replace_all()) ::_exit(step);
      step = 3;
      if (!s->append(kPetrova, store::new_token()).applied) ::_exit(step);
      step = 4;
      try {
        s->replace_all([](ApplicantRecord&) { return false; }, store::new_token());
        ::_exit(step);
      } catch (const StoreError& e) {
        if (e.fault() != Fault::kNoRight ||
            std::string(e.what()) !=
                uri + ": only the owner of the database file may replace the whole list") {
          ::_exit(step);
        }
      }
    } catch (...) {
      ::_exit(10 + step);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(stored_records(*site.open()), (std::vector<ApplicantRecord>{kIvanov, kPetrova}));
}

// A small file system of its own, filled up.
class SmallDisk {
 public:
  SmallDisk() {
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=2m") != 0) return;
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  std::filesystem::path path() const { return dir_.path(); }
  // Takes every free byte but `keep`.
  void fill(std::size_t keep) {
    std::FILE* f = std::fopen((dir_.path() / "filler").c_str(), "wb");
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
    std::filesystem::resize_file(dir_.path() / "filler",
                                 std::filesystem::file_size(dir_.path() / "filler") - keep);
  }
  void free_space() { std::filesystem::remove(dir_.path() / "filler"); }

 private:
  test::TempDir dir_;
  bool mounted_ = false;
};

TEST(SqliteFaultsTest, AFullDiskFailsTheChangeKeepsEveryCommittedOneAndTheRetryMakesItOnce) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (not root?)";
  const std::string uri = "sqlite:" + (disk.path() / "shared.db").string();
  auto s = store::open_store(uri);
  s->append(kIvanov, store::new_token());
  disk.fill(std::size_t{16} * 1024);
  ApplicantRecord big = kIvanov;
  big.full_name.surname = std::string(200, 'S');
  std::size_t committed = 1;
  std::string failed_token;
  for (int i = 0; i < 100000; ++i) {
    const std::string token = store::new_token();
    try {
      ASSERT_TRUE(s->append(big, token).applied);
      ++committed;
    } catch (const StoreError& e) {
      EXPECT_EQ(e.fault(), Fault::kUnavailable);
      EXPECT_EQ(std::string(e.what()), uri + ": the disk is full");
      EXPECT_EQ(e.cause(), store::Cause::kDiskFull);
      failed_token = token;
      break;
    }
  }
  ASSERT_FALSE(failed_token.empty()) << "the disk never filled";
  EXPECT_EQ(stored_records(*s).size(), committed);
  EXPECT_FALSE(s->committed(failed_token));
  disk.free_space();
  EXPECT_TRUE(s->append(big, failed_token).applied);
  EXPECT_EQ(stored_records(*store::open_store(uri)).size(), committed + 1);
}

class PostgresFaultsTest : public ::testing::Test {
 protected:
  test::StoreSite site{Backend::kPostgres};

  // A password file holding `password` for the clerk, named by PGPASSFILE while it lives.
  void password_file(const std::string& password) {
    const auto path = site.dir().path() / "pgpass";
    site.dir().write("pgpass", "*:*:*:applicants_clerk:" + password + "\n");
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ::setenv("PGPASSFILE", path.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("PGPASSFILE"); }

  // A superuser's session of the test's own, beside the store's.
  class Admin {
   public:
    explicit Admin(const test::PostgresServer& server)
        : conn_(PQconnectdb(("host=" + server.dir() + " port=" + std::to_string(server.port()) +
                             " dbname=applicants user=postgres")
                                .c_str())) {}
    ~Admin() { PQfinish(conn_); }
    Admin(const Admin&) = delete;
    Admin& operator=(const Admin&) = delete;
    bool ok() const { return PQstatus(conn_) == CONNECTION_OK; }
    // The first value of `sql`'s result, "" when none.
    std::string exec(const char* sql) {
      PGresult* r = PQexec(conn_, sql);
      std::string value =
          PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
      PQclear(r);
      return value;
    }

   private:
    PGconn* conn_;
  };
};

TEST_F(PostgresFaultsTest, TheLoginTakesItsPasswordFromThePasswordFileAndAWrongOneIsRefused) {
  site.open();  // the owner's first start creates the tables
  password_file("wrong");
  const auto e = error_of([&] { site.open("applicants_clerk"); });
  EXPECT_EQ(e.fault(), Fault::kNoRight);
  EXPECT_EQ(std::string(e.what()),
            site.uri("applicants_clerk") +
                ": password authentication failed for user \"applicants_clerk\"");
  password_file("right");
  auto s = site.open("applicants_clerk");
  EXPECT_TRUE(s->append(kIvanov, store::new_token()).applied);
}

TEST_F(PostgresFaultsTest, APasswordInTheUriIsRefusedAndNotRepeated) {
  const std::string uri = "postgresql://applicants_clerk:right@localhost/applicants";
  const auto e = error_of([&] { store::open_store(uri); });
  EXPECT_EQ(e.fault(), Fault::kUnusable);
  const std::string what = e.what();
  EXPECT_NE(what.find("~/.pgpass"), std::string::npos) << what;
  EXPECT_EQ(what.find("right"), std::string::npos) << what;
  EXPECT_EQ(error_of([] { store::open_store("postgresql:///applicants?password=x"); }).fault(),
            Fault::kUnusable);
}

TEST_F(PostgresFaultsTest, ALoginThatMayNotCreateTheTablesSaysSoOnAFreshDatabase) {
  const auto e = error_of([&] { site.open("applicants_operator"); });
  EXPECT_EQ(e.fault(), Fault::kNoRight);
  EXPECT_EQ(std::string(e.what()),
            site.uri("applicants_operator") +
                ": the list's tables are not there yet, and this login may not create them (the "
                "owner's login creates them)");
}

TEST_F(PostgresFaultsTest, ADatabaseThatDoesNotExistIsNamed) {
  std::string uri = site.uri();
  uri.replace(uri.find("/applicants?"), 12, "/elsewhere?");
  const auto e = error_of([&] { store::open_store(uri); });
  EXPECT_EQ(e.fault(), Fault::kUnusable);
  EXPECT_EQ(std::string(e.what()), uri + ": database \"elsewhere\" does not exist");
}

// The server ends the program's session while its change waits for a lock inside its
// transaction: the change fails with the server's reason, nothing of it is stored, and the
// store connects anew by itself for the retry, which makes the change once.
TEST_F(PostgresFaultsTest, ASessionEndedMidTransactionLosesNothingAndTheRetryMakesTheChangeOnce) {
  auto s = site.open();
  s->append(kIvanov, store::new_token());
  Admin admin(site.server());
  ASSERT_TRUE(admin.ok());
  auto exec = [&](const char* sql) { return admin.exec(sql); };
  exec("BEGIN");
  exec("LOCK TABLE applicant IN ACCESS EXCLUSIVE MODE");

  const std::string token = store::new_token();
  auto change =
      std::async(std::launch::async, [&] { return error_of([&] { s->append(kIvanov, token); }); });
  // The change is inside its transaction, waiting for the lock.
  std::string pid;
  for (int i = 0; i < 500 && pid.empty(); ++i) {
    pid = exec(
        "SELECT pid FROM pg_stat_activity WHERE application_name = 'applicants' AND "
        "wait_event_type = 'Lock'");
    if (pid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(exec(("SELECT pg_terminate_backend(" + pid + ")").c_str()), "t");
  const auto e = change.get();
  exec("ROLLBACK");
  EXPECT_EQ(e.fault(), Fault::kUnavailable);
  EXPECT_EQ(e.cause(), store::Cause::kNoLink);
  // libpq reports the server's last word or the closed connection, as the timing has it.
  EXPECT_THAT(std::string(e.what()),
              ::testing::AnyOf(site.uri() + ": terminating connection due to administrator command",
                               site.uri() + ": server closed the connection unexpectedly"));

  EXPECT_EQ(stored_records(*s).size(), 1U) << "the store connected anew to read";
  EXPECT_FALSE(s->committed(token));
  EXPECT_TRUE(s->append(kIvanov, token).applied);
  EXPECT_TRUE(s->append(kIvanov, token).applied);
  EXPECT_EQ(stored_records(*s).size(), 2U);
}

// While the server is down every call fails at once with the reason; once it is up again the
// same store object goes on, and notices that it may have missed changes.
TEST_F(PostgresFaultsTest, AStoppedServerFailsCallsQuicklyAndTheStoreGoesOnWhenItIsBack) {
  auto s = site.open();
  s->append(kIvanov, store::new_token());
  s->may_have_changed();
  site.server().stop();
  const std::string token = store::new_token();
  const auto start = Clock::now();
  const auto e = error_of([&] { s->append(kIvanov, token); });
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(e.fault(), Fault::kUnavailable);
  EXPECT_EQ(e.cause(), store::Cause::kNoLink);
  EXPECT_TRUE(std::string(e.what()).starts_with(site.uri() + ": ")) << e.what();
  EXPECT_EQ(error_of([&] { s->changes_since(0); }).fault(), Fault::kUnavailable);
  EXPECT_EQ(error_of([&] { site.open(); }).fault(), Fault::kUnavailable);

  site.server().start();
  EXPECT_TRUE(s->may_have_changed());
  // Tried again in the background, the link is back within a few seconds.
  bool applied = false;
  for (const auto until = Clock::now() + std::chrono::seconds(8);
       !applied && Clock::now() < until;) {
    try {
      applied = s->append(kIvanov, token).applied;
    } catch (const StoreError& e) {
      EXPECT_EQ(e.fault(), Fault::kUnavailable);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  EXPECT_TRUE(applied);
  EXPECT_EQ(stored_records(*s).size(), 2U);
}

// The server restarts while the program is idle: the next change goes through on a new
// connection, with no fault, and the store tells that another program may have committed
// meanwhile.
TEST_F(PostgresFaultsTest, AfterARestartWhileIdleTheNextChangeGoesThroughAndOthersAreNoticed) {
  auto s = site.open();
  s->append(kIvanov, store::new_token());
  s->may_have_changed();
  site.server().stop();
  site.server().start();
  site.open()->append(kPetrova, store::new_token());
  EXPECT_TRUE(s->append(kSidorov, store::new_token()).applied);
  EXPECT_TRUE(s->may_have_changed());
  EXPECT_EQ(stored_records(*s), (std::vector<ApplicantRecord>{kIvanov, kPetrova, kSidorov}));
}

// Another session holds the table's lock past the lock timeout: the change fails in time as
// one to retry (the store is busy), not as one refused, and the retry makes it once.
TEST_F(PostgresFaultsTest, ALockHeldPastTheLockTimeoutIsABusyStoreAndTheRetryMakesItOnce) {
  auto s = site.open();
  s->append(kIvanov, store::new_token());
  Admin admin(site.server());
  ASSERT_TRUE(admin.ok());
  admin.exec("BEGIN");
  admin.exec("LOCK TABLE applicant IN ACCESS EXCLUSIVE MODE");
  const std::string token = store::new_token();
  const auto start = Clock::now();
  const auto e = error_of([&] { s->append(kPetrova, token); });
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(e.fault(), Fault::kUnavailable) << e.what();
  EXPECT_EQ(e.cause(), store::Cause::kLocked);
  EXPECT_EQ(std::string(e.what()), site.uri() + ": the list is locked by another program");
  admin.exec("ROLLBACK");
  EXPECT_TRUE(s->append(kPetrova, token).applied);
  EXPECT_TRUE(s->append(kPetrova, token).applied);
  EXPECT_EQ(stored_records(*s), (std::vector<ApplicantRecord>{kIvanov, kPetrova}));
}

// The network path to the server freezes: nothing is answered and nothing closed. The change
// fails as one to retry within five seconds, the calls after it fail at once (the server is
// tried again in the background), and once the path thaws the store goes on by itself.
TEST_F(PostgresFaultsTest, AFrozenLinkFailsTheChangeInTimeAndTheCallsAfterItAtOnce) {
  site.open()->append(kIvanov, store::new_token());
  const std::string port = std::to_string(site.server().port());
  test::LinkProxy proxy(site.server().dir() + "/.s.PGSQL." + port);
  const std::string uri =
      "postgresql://applicants_owner@127.0.0.1:" + std::to_string(proxy.port()) + "/applicants";
  auto s = store::open_store(uri);
  EXPECT_EQ(stored_records(*s).size(), 1U);

  proxy.freeze();
  const std::string token = store::new_token();
  auto start = Clock::now();
  const auto e = error_of([&] { s->append(kPetrova, token); });
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(e.fault(), Fault::kUnavailable);
  EXPECT_EQ(e.cause(), store::Cause::kNoLink);
  EXPECT_EQ(std::string(e.what()), uri + ": the server does not answer");
  start = Clock::now();
  EXPECT_EQ(error_of([&] { s->changes_since(0); }).cause(), store::Cause::kNoLink);
  EXPECT_EQ(error_of([&] { s->append(kPetrova, token); }).cause(), store::Cause::kNoLink);
  EXPECT_TRUE(s->may_have_changed());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));

  proxy.thaw();
  bool applied = false;
  for (const auto until = Clock::now() + std::chrono::seconds(10);
       !applied && Clock::now() < until;) {
    try {
      applied = s->append(kPetrova, token).applied;
    } catch (const StoreError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  EXPECT_TRUE(applied);
  EXPECT_EQ(stored_records(*s), (std::vector<ApplicantRecord>{kIvanov, kPetrova}));
}

// An operator's login enters, edits and deletes records, but may neither take rows out of the
// change log (a running program would miss a change for good) nor replace the whole list,
// which is a right of its own: the owner's, or a role's that is granted it. The store tells
// which before anything is tried, and a replacement leaves no dead list behind.
TEST_F(PostgresFaultsTest, AnOperatorMayNeitherDeleteFromTheLogNorReplaceTheList) {
  auto owner = site.open();
  owner->append(kIvanov, store::new_token());
  auto op = site.open("applicants_operator");
  EXPECT_TRUE(owner->may_replace_all());
  EXPECT_FALSE(op->may_replace_all());

  PGconn* direct =
      PQconnectdb(("host=" + site.server().dir() + " port=" + std::to_string(site.server().port()) +
                   " dbname=applicants user=applicants_operator")
                      .c_str());
  ASSERT_EQ(PQstatus(direct), CONNECTION_OK);
  for (const char* sql : {"DELETE FROM applicant_change", "UPDATE applicant_change SET id = 0",
                          "TRUNCATE applicant_change", "TRUNCATE applicant"}) {
    PGresult* r = PQexec(direct, sql);
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    EXPECT_STREQ(state ? state : "", "42501") << sql;
    PQclear(r);
  }
  PQfinish(direct);

  auto one = [](const ApplicantRecord& r) {
    return [&r, given = false](ApplicantRecord& out) mutable {
      out = r;
      return !std::exchange(given, true);
    };
  };
  const auto e = error_of([&] { op->replace_all(one(kPetrova), store::new_token()); });
  EXPECT_EQ(e.fault(), Fault::kNoRight);
  EXPECT_EQ(std::string(e.what()),
            site.uri("applicants_operator") + ": permission denied for table applicant");
  EXPECT_EQ(stored_records(*owner), std::vector<ApplicantRecord>{kIvanov});
  EXPECT_EQ(owner->changes_since(0).size(), 1U);

  site.server().sql(
      "CREATE ROLE applicants_replacer NOLOGIN; GRANT applicants_replacer TO applicants_operator;",
      true);
  site.server().sql("GRANT TRUNCATE ON applicant TO applicants_replacer;");
  EXPECT_TRUE(op->may_replace_all());
  EXPECT_TRUE(op->replace_all(one(kPetrova), store::new_token()).applied);
  EXPECT_EQ(stored_records(*owner), std::vector<ApplicantRecord>{kPetrova});

  // A long list replaced by a short one: the table is one page, not the long list's dead rows.
  std::size_t left = 2000;
  EXPECT_TRUE(owner
                  ->replace_all(
                      [&](ApplicantRecord& out) {
                        out = kSidorov;
                        return left-- > 0;
                      },
                      store::new_token())
                  .applied);
  EXPECT_TRUE(owner->replace_all(one(kIvanov), store::new_token()).applied);
  EXPECT_EQ(site.server().sql("SELECT pg_relation_size('applicant')"), "8192\n");
}

// A viewer reads; a change is refused for want of the right, and leaves nothing behind.
TEST_F(PostgresFaultsTest, AViewerReadsButMayNotChangeAnything) {
  site.open()->append(kIvanov, store::new_token());
  auto viewer = site.open("applicants_viewer");
  EXPECT_EQ(stored_records(*viewer), std::vector<ApplicantRecord>{kIvanov});
  EXPECT_EQ(viewer->changes_since(0).size(), 1U);
  const auto e = error_of([&] { viewer->append(kIvanov, store::new_token()); });
  EXPECT_EQ(e.fault(), Fault::kNoRight);
  EXPECT_EQ(std::string(e.what()),
            site.uri("applicants_viewer") + ": permission denied for table applicant");
  EXPECT_EQ(stored_records(*viewer).size(), 1U);
  // An operator may change.
  auto op = site.open("applicants_operator");
  const auto id = stored(*op)[0].id;
  EXPECT_TRUE(op->append(kIvanov, store::new_token()).applied);
  EXPECT_TRUE(op->remove(id, 1, store::new_token()).applied);
}

}  // namespace
}  // namespace applicants
