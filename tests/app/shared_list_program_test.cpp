// The program's screens on a shared store (a SQLite file here; the back ends are alike behind
// the list): an entry committed with no reminder to save, a viewer's "no right", the load
// menu's question before the shared list is replaced, and changes still waiting at choice 7
// in the recovery file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "base/data_files.hpp"
#include "files/recovery.hpp"
#include "store/store.hpp"
#include "support/harness.hpp"
#include "support/postgres_server.hpp"
#include "support/sample_applicants.hpp"
#include "support/temp_dir.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace literals;
using test::applicant;
using test::operator""_f;
using test::Harness;
using test::kIvanov;
using test::records;

const ApplicantRecord kPetrov = applicant(
    "number"_f = 21, "surname"_f = "Петров", "first_name"_f = "Пётр", "patronymic"_f = "Петрович",
    "sex"_f = "м", "sheet_number"_f = 501, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5);
constexpr const char* kPetrovKeys =
    "1<Enter>2<Enter>21<Enter>Петров<Enter>Пётр<Enter>Петрович<Enter>м<Enter>501<Enter>"
    "5<Enter>4<Enter>5<Enter>";

struct SharedHarness : Harness {
  explicit SharedHarness(const std::string& uri) : list(bases.applicants, store::open_store(uri)) {
    console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
    list.load();
  }
  bool menu() {
    return run([&] { main_menu(console, bases.students, ledger, list); });
  }
  bool shows(std::string_view utf8) const {
    for (int r = 0; r < 25; ++r) {
      if (row(r).find(utf8) != std::string::npos) return true;
    }
    return false;
  }
  FileLedger ledger{bases};
  ApplicantList list;
};

std::vector<ApplicantRecord> stored(const std::string& uri) {
  std::vector<ApplicantRecord> out;
  store::open_store(uri)->read_all(
      [&](const store::StoredApplicant& a) { out.push_back(a.record); });
  return out;
}

class SharedListProgramTest : public ::testing::Test {
 protected:
  test::TempDir dir;  // the current directory too
  std::string uri = "sqlite:" + (dir.path() / "shared.db").string();
};

TEST_F(SharedListProgramTest, AnEntryIsCommittedWhereTheFormStoresItWithNoReminderToSave) {
  {
    SharedHarness h(uri);
    h.type(kPetrovKeys);
    EXPECT_FALSE(h.menu());
    EXPECT_TRUE(h.shows("Продолжить процесс ввода данных?"));
    EXPECT_EQ(stored(uri), std::vector<ApplicantRecord>{kPetrov}) << "before the answer";
  }
  SharedHarness h(uri);
  h.type(std::string(kPetrovKeys) + "Н");
  EXPECT_FALSE(h.menu());
  EXPECT_FALSE(h.shows("Не забудьте сохранить"));
  EXPECT_TRUE(h.shows("3 - Выход в главное меню"));
  EXPECT_EQ(records(h.bases.applicants), (std::vector<ApplicantRecord>{kPetrov, kPetrov}));
  EXPECT_EQ(stored(uri), (std::vector<ApplicantRecord>{kPetrov, kPetrov}));
}

TEST_F(SharedListProgramTest, TheLoadMenuAsksBeforeTheSharedListIsReplaced) {
  {
    ApplicantBase file;
    base_append(file, kIvanov);
    ASSERT_TRUE(base_save(file, (dir.path() / "bit.dat").string()).ok());
  }
  store::open_store(uri)->append(kPetrov, store::new_token());
  {
    SharedHarness h(uri);
    h.type("4<Enter>2<Enter>");
    EXPECT_FALSE(h.menu());
    EXPECT_EQ(h.text(6, 35, 6), "Вопрос");
    EXPECT_EQ(h.text(8, 19, 38), "         Заменить общую базу          ");
    EXPECT_EQ(h.text(9, 19, 38), "           записями файла?            ");
    EXPECT_EQ(h.text(11, 19, 23), "             [Д]а/[Н]ет");
  }
  struct Case {
    const char* answer;
    std::vector<ApplicantRecord> after;
  };
  for (const Case& c : {Case{"Н", {kPetrov}}, Case{"<Esc>", {kPetrov}}, Case{"Д", {kIvanov}}}) {
    SCOPED_TRACE(c.answer);
    SharedHarness h(uri);
    h.type(std::string("4<Enter>2<Enter>") + c.answer);
    EXPECT_FALSE(h.menu());
    EXPECT_EQ(h.shows("ОПЕРАЦИЯ ВЫПОЛНЕНА"), c.after != std::vector<ApplicantRecord>{kPetrov});
    EXPECT_EQ(stored(uri), c.after);
    EXPECT_EQ(records(h.bases.applicants), c.after);
  }
}

// Choice 7 while a change waits for the store (another program holds its lock): a last try,
// then the recovery file with that change alone, and a word for standard error. The next
// start on the store offers it, and commits it once, beside what others did meanwhile.
TEST_F(SharedListProgramTest,
       ChangesStillWaitingAtTheEndGoToTheRecoveryFileAndTheNextStartCommitsThem) {
  store::open_store(uri)->append(kIvanov, store::new_token());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "shared.db").c_str(), &other), SQLITE_OK);
  ScriptedTerminal term;
  // The kept entry's window, closed by a key; then the form's question.
  term.type(std::string(kPetrovKeys) + "xН3<Enter>7<Enter>");
  // The lock is taken once the start-up read is done: the program reads before the form.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::string farewell;
  // The start-up read goes on under the lock (WAL); the entry cannot be committed.
  EXPECT_EQ(run(term, store::open_store(uri), farewell), 0);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(farewell, "applicants: 1 change not committed to " + uri +
                          " (the database is locked by another program); written to " +
                          std::string(kChangesRecoveryFile));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kApplicantRecoveryFile))
      << "never the whole list, which a load would put over the others' work";
  const auto kept = read_waiting_changes(std::string(kChangesRecoveryFile));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->store, uri);
  ASSERT_EQ(kept->changes.size(), 1U);
  EXPECT_EQ(kept->changes[0].kind, ApplicantList::WaitingChange::Kind::kAppend);
  EXPECT_EQ(kept->changes[0].record, kPetrov);
  EXPECT_EQ(stored(uri), std::vector<ApplicantRecord>{kIvanov}) << "nothing half done";
  const std::string file_bytes = dir.read(std::string(kChangesRecoveryFile));

  // Another desk enters one meanwhile; a start on another store is not offered them.
  store::open_store(uri)->append(kIvanov, store::new_token());
  const std::string elsewhere = "sqlite:" + (dir.path() / "other.db").string();
  {
    ScriptedTerminal start("7<Enter>");
    EXPECT_EQ(run(start, store::open_store(elsewhere), farewell), 0);
  }
  // Н leaves them for later; Д commits them.
  for (const char* answer : {"Н", "Д "}) {
    SCOPED_TRACE(answer);
    ScriptedTerminal start(std::string(answer) + "7<Enter>");
    EXPECT_EQ(run(start, store::open_store(uri), farewell), 0);
    EXPECT_EQ(farewell, "");
    const Screen& asked = start.screens().at(0);
    EXPECT_NE(asked.row_utf8(6).find("Вопрос"), std::string::npos);
    EXPECT_NE(asked.row_utf8(7).find("Изменения прошлой работы"), std::string::npos);
    EXPECT_NE(asked.row_utf8(8).find("не внесены в общую базу (1)"), std::string::npos);
    EXPECT_NE(asked.row_utf8(9).find("Внести их сейчас?"), std::string::npos);
    EXPECT_NE(asked.row_utf8(11).find("[Д]а/[Н]ет"), std::string::npos);
  }
  EXPECT_EQ(stored(uri), (std::vector<ApplicantRecord>{kIvanov, kIvanov, kPetrov}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kChangesRecoveryFile)) << "done with";

  // A copy of the file offered again changes nothing: the change is in already.
  dir.write(std::string(kChangesRecoveryFile), file_bytes);
  ScriptedTerminal again("Д 7<Enter>");
  EXPECT_EQ(run(again, store::open_store(uri), farewell), 0);
  EXPECT_EQ(stored(uri), (std::vector<ApplicantRecord>{kIvanov, kIvanov, kPetrov}));
}

// An entry the store could not take yet is in the desk's own table as it will be once
// committed, so nobody types it again; the store has it only once it could take it.
TEST_F(SharedListProgramTest, TheDesksTableShowsItsChangesStillWaiting) {
  store::open_store(uri)->append(kIvanov, store::new_token());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "shared.db").c_str(), &other), SQLITE_OK);
  {
    SharedHarness h(uri);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The kept entry's window and the form's question; the next command does not announce
    // the same lost link again.
    h.type(std::string(kPetrovKeys) + "xН3<Enter>3<Enter>1<Enter>");
    EXPECT_FALSE(h.menu());
    EXPECT_TRUE(h.shows("Иванов"));
    EXPECT_TRUE(h.shows("Петров")) << "waiting, and shown";
    EXPECT_EQ(h.list.waiting(), 1U);
    EXPECT_EQ(records(h.bases.applicants), std::vector<ApplicantRecord>{kIvanov})
        << "the base holds what the store holds";
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_close(other);
  EXPECT_EQ(stored(uri), std::vector<ApplicantRecord>{kIvanov});
}

// Replacing the whole list is a right of its own: a login without it hears so at once, before
// any file name or question.
TEST(SharedListViewerTest, ALoadByALoginThatMayNotReplaceTheListIsRefusedAtOnce) {
  test::PostgresServer server;
  store::open_store(server.uri())->append(kIvanov, store::new_token());
  SharedHarness h(server.uri("applicants_operator"));
  h.type("4<Enter>1<Enter>");
  EXPECT_FALSE(h.menu());
  EXPECT_TRUE(h.shows("Нет права на изменение"));
  EXPECT_FALSE(h.shows("Введите имя файла"));
  EXPECT_EQ(stored(server.uri()), std::vector<ApplicantRecord>{kIvanov});
}

TEST(SharedListViewerTest, AViewerSeesTheTablesAndGetsNoRightForAChange) {
  test::PostgresServer server;
  store::open_store(server.uri())->append(kIvanov, store::new_token());
  {
    SharedHarness h(server.uri("applicants_viewer"));
    h.type(kPetrovKeys);
    EXPECT_FALSE(h.menu());
    EXPECT_EQ(h.text(6, 35, 6), "ОШИБКА");
    EXPECT_EQ(h.text(8, 19, 38), "        Нет права на изменение        ");
    EXPECT_EQ(h.text(9, 19, 38), "              общей базы              ");
  }
  SharedHarness h(server.uri("applicants_viewer"));
  h.type(std::string(kPetrovKeys) + "xН3<Enter>3<Enter>1<Enter>");
  EXPECT_FALSE(h.menu());
  EXPECT_TRUE(h.shows("Иванов")) << "the table shows";
  EXPECT_TRUE(h.shows("Нажмите на любую клавишу"));
  EXPECT_EQ(stored(server.uri()), std::vector<ApplicantRecord>{kIvanov});
}

}  // namespace
}  // namespace applicants
