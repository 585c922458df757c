// A desk on a shared store, in a real terminal, on SQLite and on PostgreSQL, that another
// program's work must not leave on a wrong list, nor its own work undo another's: the whole
// list replaced by `--copy` while the desk types an entry; an entry still waiting for the
// store at a hang-up, committed at the next start beside another desk's.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.hpp"
#include "support/harness.hpp"
#include "support/program_run.hpp"
#include "support/sample_applicants.hpp"
#include "support/store_site.hpp"
#include "support/tmux_steps.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

using test::Backend;
using test::kIvanov;
using test::operator""_f;

const ApplicantRecord kSidorov = test::applicant(
    "number"_f = 7, "surname"_f = "Сидоров", "first_name"_f = "Семён", "patronymic"_f = "Семёнович",
    "sex"_f = "м", "sheet_number"_f = 301, "mark1"_f = 3, "mark2"_f = 3, "mark3"_f = 3);
const ApplicantRecord kPetrov = test::applicant(
    "number"_f = 21, "surname"_f = "Петров", "first_name"_f = "Петр", "patronymic"_f = "Петрович",
    "sex"_f = "м", "sheet_number"_f = 501, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 3);

class SharedDeskInTmux : public ::testing::TestWithParam<Backend> {
 protected:
  std::vector<ApplicantRecord> stored() const { return test::stored_records(*site_.open()); }

  // A desk on the store, at its main menu, in `dir`.
  std::unique_ptr<TmuxSession> desk(const ScratchDir& dir) {
    TmuxSession::Options options = in(dir);
    options.args = {"--store", site_.uri()};
    auto s = std::make_unique<TmuxSession>(options);
    EXPECT_TRUE(s->wait_for_text(kMenuEnd)) << s->capture().dump();
    return s;
  }

  test::StoreSite site_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Backends, SharedDeskInTmux,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         test::backend_name);

TEST_P(SharedDeskInTmux, AListReplacedByCopyWhileTheDeskTypesIsTheOneItsTableShows) {
  site_.open()->append(kSidorov, store::new_token());
  ScratchDir dir;
  auto s = desk(dir);
  ASSERT_TRUE(step(*s, "1\r", "3 - Выход в главное меню"));
  ASSERT_TRUE(step(*s, "2\r", "Введите порядковый номер абитурьента"));
  ASSERT_TRUE(step(*s, "21\rПетров\rПетр\rПетрович\rм\r501\r5\r4\r", "За третий"));

  // Another program replaces the whole list meanwhile.
  write_file(dir.path() / "office.dat",
             cp866::from_utf8("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,"
                              "оцен(5,4,5))\r\n"));
  const auto copy = test::run_program(
      APPLICANTS_BINARY, {"--copy", (dir.path() / "office.dat").string(), site_.uri()});
  ASSERT_EQ(copy.status, 0) << copy.err;
  ASSERT_EQ(stored(), std::vector<ApplicantRecord>{kIvanov});

  ASSERT_TRUE(step(*s, "3\r", "Продолжить процесс ввода данных?"));
  ASSERT_TRUE(step(*s, "Н", "3 - Выход в главное меню"));
  ASSERT_TRUE(step(*s, "3\r", kMenuEnd));
  EXPECT_EQ(stored(), (std::vector<ApplicantRecord>{kIvanov, kPetrov}));

  ASSERT_TRUE(step(*s, "3\r", "1 - Просмотр основной базы"));
  ASSERT_TRUE(step(*s, "1\r", "Нажмите на любую клавишу"));
  const Capture table = s->capture();
  EXPECT_TRUE(table.contains("Иванов")) << table.dump();
  EXPECT_TRUE(table.contains("Петров")) << table.dump();
  EXPECT_FALSE(table.contains("Сидоров")) << "a record the store no longer holds\n" << table.dump();
  ASSERT_TRUE(step(*s, "x", "2 - Просмотр базы BSTUD"));
  ASSERT_TRUE(step(*s, "3\r", kMenuEnd));
  leave(*s);
}

// A hang-up while an entry waits for the store: the recovery file holds that change alone.
// The next start on the store, to which another desk has added a record meanwhile, asks and
// commits it: both are kept, and nothing sends the operator to replace the shared list.
TEST_P(SharedDeskInTmux, AnEntryWaitingAtAHangUpIsCommittedAtTheNextStartBesideTheOthersWork) {
  ScratchDir dir;
  {
    auto s = desk(dir);
    ASSERT_TRUE(step(*s, "1\r", "3 - Выход в главное меню"));
    ASSERT_TRUE(step(*s, "2\r", "Введите порядковый номер абитурьента"));
    ASSERT_TRUE(step(*s, "21\rПетров\rПетр\rПетрович\rм\r501\r5\r4\r", "За третий"));
    sqlite3* other = nullptr;
    if (GetParam() == Backend::kPostgres) {
      site_.server().stop();
    } else {
      ASSERT_EQ(sqlite3_open((site_.dir().path() / "shared.db").c_str(), &other), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ASSERT_TRUE(step(*s, "3\r", "Нет связи с общей базой"));
    ASSERT_TRUE(step(*s, " ", "Продолжить процесс ввода данных?"));
    ASSERT_TRUE(step(*s, "Н", "3 - Выход в главное меню"));
    s->signal_program(SIGHUP);
    const auto status = s->wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 128 + SIGHUP);
    EXPECT_TRUE(status->tty_restored);
    if (GetParam() == Backend::kPostgres) {
      site_.server().start();
    } else {
      sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(other);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bit.dat.save")) << "never the whole list";
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "bit.dat.changes"));
  EXPECT_TRUE(stored().empty());

  // Another desk's entry meanwhile.
  site_.open()->append(kSidorov, store::new_token());
  TmuxSession::Options options = in(dir);
  options.args = {"--store", site_.uri()};
  TmuxSession s(options);
  ASSERT_TRUE(s.wait_for_text("Внести их сейчас?")) << s.capture().dump();
  const Capture asked = s.capture();
  EXPECT_TRUE(asked.contains("Изменения прошлой работы")) << asked.dump();
  EXPECT_TRUE(asked.contains("не внесены в общую базу (1)")) << asked.dump();
  ASSERT_TRUE(step(s, "Д", "ОПЕРАЦИЯ ВЫПОЛНЕНА"));
  ASSERT_TRUE(step(s, " ", kMenuEnd));
  EXPECT_FALSE(s.capture().contains("Загрузка базы\", пункт 1")) << s.capture().dump();
  EXPECT_EQ(stored(), (std::vector<ApplicantRecord>{kSidorov, kPetrov}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bit.dat.changes")) << "done with";
  ASSERT_TRUE(step(s, "3\r", "1 - Просмотр основной базы"));
  ASSERT_TRUE(step(s, "1\r", "Нажмите на любую клавишу"));
  EXPECT_TRUE(s.capture().contains("Сидоров")) << s.capture().dump();
  EXPECT_TRUE(s.capture().contains("Петров")) << s.capture().dump();
  ASSERT_TRUE(step(s, "x", "2 - Просмотр базы BSTUD"));
  ASSERT_TRUE(step(s, "3\r", kMenuEnd));
  leave(s);
  EXPECT_EQ(s.program_stderr(), "");
}

}  // namespace
}  // namespace applicants::tmux
