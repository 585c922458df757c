// The built program with a shared store, as a tool and at its start: --copy between data files
// and stores (file -> store -> file gives the same bytes), --check and --export of a store, a
// store that cannot be reached named on standard error before anything else, --store over
// APPLICANTS_STORE.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/data_files.hpp"
#include "support/harness.hpp"
#include "support/program_run.hpp"
#include "support/store_site.hpp"
#include "support/temp_dir.hpp"

namespace applicants::cli {
namespace {

using Outcome = test::ProgramOutcome;
using test::operator""_f;

// APPLICANTS_STORE set to `store_env` when given, else unset.
Outcome run_program(std::vector<std::string> args,
                    const std::optional<std::string>& store_env = std::nullopt) {
  test::ProgramRun run;
  run.store_env = store_env;
  return test::run_program(APPLICANTS_BINARY, std::move(args), run);
}

class StoreToolsTest : public ::testing::TestWithParam<test::Backend> {
 protected:
  std::string uri() const { return site_.uri(); }
  std::string path(const char* name) const { return (dir_.path() / name).string(); }

  test::StoreSite site_{GetParam()};
  const test::TempDir& dir_ = site_.dir();
};

INSTANTIATE_TEST_SUITE_P(Backends, StoreToolsTest,
                         ::testing::Values(test::Backend::kSqlite, test::Backend::kPostgres),
                         test::backend_name);

TEST_P(StoreToolsTest, AFileCopiedIntoAStoreAndBackIsTheSameBytes) {
  // Texts with the bytes a data file escapes, control codes, box drawing and the last byte.
  ApplicantBase base;
  base_append(base,
              test::applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                              "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101,
                              "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5));
  ApplicantRecord odd =
      test::applicant("number"_f = -32768, "surname"_f = "q\"uo\\te", "first_name"_f = "tab\there",
                      "sex"_f = "ж", "sheet_number"_f = 32767, "mark2"_f = -1, "mark3"_f = 9);
  odd.full_name.patronymic = "\x01\x1F\x7F\xB0\xDB\xFF line\nbreak";
  base_append(base, odd);
  base_append(base, test::applicant("number"_f = 3));
  ASSERT_TRUE(base_save(base, path("bit.dat")).ok());

  const Outcome in = run_program({"--copy", path("bit.dat"), uri()});
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.err, "");
  const Outcome check = run_program({"--check", uri()});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, uri() + ": 3 records\n");
  const Outcome out = run_program({"--copy", uri(), path("copy.dat")});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(dir_.read("copy.dat"), dir_.read("bit.dat"));

  const Outcome from_file = run_program({"--export", "csv", path("bit.dat")});
  const Outcome from_store = run_program({"--export", "csv", uri()});
  EXPECT_EQ(from_store.status, 0) << from_store.err;
  EXPECT_EQ(from_store.out, from_file.out);

  // A second copy replaces the list whole.
  dir_.write("one.dat", test::cp("абитурьент(7,фио(\"Ю\",\"Я\",\"Э\"),\"м\",1,оцен(1,2,3))\r\n"));
  EXPECT_EQ(run_program({"--copy", path("one.dat"), uri()}).status, 0);
  EXPECT_EQ(run_program({"--check", uri()}).out, uri() + ": 1 record\n");
}

// A mistyped store is an error naming it, for each tool and for the program: nothing is made
// under the mistyped name, and the target of a copy is left as it was.
TEST_P(StoreToolsTest, AMistypedStoreIsNamedAndNothingIsMadeOrTouched) {
  std::string typo = "sqlite:" + path("lsit.db");
  std::string why = ": the database file does not exist";
  if (GetParam() == test::Backend::kPostgres) {
    typo = uri();
    typo.replace(typo.find("/applicants?"), 12, "/applicnats?");
    why = ": database \"applicnats\" does not exist";
  }
  dir_.write("backup.dat", "old\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  };
  const Case cases[] = {
      {{"--copy", typo, path("backup.dat")}, "", typo + why + "\n"},
      {{"--check", typo}, typo + why + "\n", ""},
      {{"--export", "csv", typo}, "", typo + why + "\n"},
      {{"--export", "xlsx", "-o", path("out.xlsx"), typo}, "", typo + why + "\n"},
      {{"--store", typo},
       "",
       "applicants: " + typo + why + "\n" +
           (GetParam() == test::Backend::kSqlite
                ? "applicants: a new list is made only when asked: add --create\n"
                : "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome o = run_program(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
  EXPECT_EQ(dir_.read("backup.dat"), "old\r\n");
  EXPECT_FALSE(std::filesystem::exists(path("lsit.db")));
  EXPECT_FALSE(std::filesystem::exists(path("out.xlsx")));
}

// A new SQLite list is made when asked (a copy into it, the program's --create), for the
// office's group and no one else; a database file any user may read is warned of at start.
TEST(StoreCreateTest, ANewListIsMadeWhenAskedForTheGroupOnly) {
  test::TempDir dir;
  const auto mode = [&](const char* name) {
    return std::filesystem::status(dir.path() / name).permissions() & std::filesystem::perms::all;
  };
  const auto group = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                     std::filesystem::perms::group_read | std::filesystem::perms::group_write;
  dir.write("bit.dat", test::cp("абитурьент(7,фио(\"Ю\",\"Я\",\"Э\"),\"м\",1,оцен(1,2,3))\r\n"));
  const std::string copied = "sqlite:" + (dir.path() / "copied.db").string();
  EXPECT_EQ(run_program({"--copy", (dir.path() / "bit.dat").string(), copied}).status, 0);
  EXPECT_EQ(mode("copied.db"), group);
  EXPECT_EQ(run_program({"--check", copied}).out, copied + ": 1 record\n");

  // Without a terminal the program ends after opening the store.
  const std::string made = "sqlite:" + (dir.path() / "made.db").string();
  const Outcome o = run_program({"--store", made, "--create"});
  EXPECT_EQ(o.err.find("does not exist"), std::string::npos) << o.err;
  EXPECT_EQ(mode("made.db"), group);
  EXPECT_EQ(run_program({"--check", made}).out, made + ": 0 records\n");

  std::filesystem::permissions(dir.path() / "made.db", std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  const Outcome warned = run_program({"--store", made});
  EXPECT_NE(warned.err.find("applicants: warning: " + made +
                            ": every user of this machine may read the file " +
                            (dir.path() / "made.db").string()),
            std::string::npos)
      << warned.err;
  EXPECT_EQ(run_program({"--create"}).status, 2);
}

TEST(StoreToolsFaultsTest, AStoreThatCannotBeReadIsNamedAndNothingIsWritten) {
  test::TempDir dir;
  const std::string bad = (dir.path() / "bad.db").string();
  dir.write("bad.db", "not a database");
  dir.write("copy.dat", "old\r\n");
  const std::string uri = "sqlite:" + bad;
  const Outcome out = run_program({"--copy", uri, (dir.path() / "copy.dat").string()});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err, uri + ": the file is not a database\n");
  EXPECT_EQ(dir.read("copy.dat"), "old\r\n");
  const Outcome check = run_program({"--check", uri});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, uri + ": the file is not a database\n");
  const Outcome exported = run_program({"--export", "csv", uri});
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.out, "");
  EXPECT_EQ(exported.err, uri + ": the file is not a database\n");
  EXPECT_EQ(dir.read("bad.db"), "not a database");
}

// Before the terminal is touched: with none at all, the store's fault is what is said.
TEST(StoreStartTest, AStoreThatCannotBeReachedAtStartIsOneLineAndStatusOne) {
  test::TempDir dir;
  dir.write("bad.db", "not a database");
  const std::string bad = "sqlite:" + (dir.path() / "bad.db").string();
  const std::string good = "sqlite:" + (dir.path() / "good.db").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> env;
    std::string err;  // "" : not the store's fault
  };
  const Case cases[] = {
      {"option",
       {"--store", bad},
       std::nullopt,
       "applicants: " + bad + ": the file is not a database\n"},
      {"environment", {}, bad, "applicants: " + bad + ": the file is not a database\n"},
      {"the option wins", {"--store=" + good}, bad, ""},
      {"a password in the URI",
       {"--store", "postgresql://clerk:secret@localhost/admissions"},
       std::nullopt,
       "applicants: a password in the store's URI would show in the process list: leave it out "
       "and put it in the password file ~/.pgpass (or the file PGPASSFILE names)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = run_program(c.args, c.env);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    if (c.err.empty()) {
      EXPECT_EQ(o.err.find(bad), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(o.err, c.err);
    }
  }
}

// The PostgreSQL client is loaded only when a store on PostgreSQL is opened; where it cannot
// be, the store says what is missing. A library of that name that cannot be loaded stands in
// for one not installed.
TEST(StoreStartTest, APostgresStoreWithoutItsClientLibrarySaysWhatIsMissing) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "lib");
  dir.write("lib/libpq.so.5", "not a library");
  ::setenv("LD_LIBRARY_PATH", (dir.path() / "lib").c_str(), 1);
  const std::string uri = "postgresql://localhost/admissions";
  const Outcome pg = run_program({"--store", uri});
  ::unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(pg.status, 1);
  EXPECT_EQ(pg.out, "");
  EXPECT_EQ(pg.err.rfind("applicants: " + uri +
                             ": the PostgreSQL client library could not be loaded (it comes "
                             "with the package libpq5): ",
                         0),
            0u)
      << pg.err;
  EXPECT_NE(pg.err.find("libpq.so.5"), std::string::npos) << pg.err;
}

}  // namespace
}  // namespace applicants::cli
