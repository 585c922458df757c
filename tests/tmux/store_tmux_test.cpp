// Two programs on one shared store, in real terminals, on SQLite and on PostgreSQL: one's entry
// shows in the other's next table; an edit of a record the other deleted meanwhile gets the
// conflict window and changes nothing; an entry made while the store cannot be reached is
// kept and reaches the store once, when it can be reached again.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "store/store.hpp"
#include "support/harness.hpp"
#include "support/link_proxy.hpp"
#include "support/sample_applicants.hpp"
#include "support/store_site.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

using test::Backend;
using test::kIvanov;
using test::operator""_f;

const ApplicantRecord kPetrov = test::applicant(
    "number"_f = 21, "surname"_f = "Петров", "first_name"_f = "Пётр", "patronymic"_f = "Петрович",
    "sex"_f = "м", "sheet_number"_f = 501, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5);

class StoreInTmux : public ::testing::TestWithParam<Backend> {
 protected:
  std::string uri() const { return site_.uri(); }
  std::vector<ApplicantRecord> stored() const { return test::stored_records(*site_.open()); }

  // A program on the store, at its main menu.
  std::unique_ptr<TmuxSession> program() {
    TmuxSession::Options options;
    options.args = {"--store", uri()};
    auto s = std::make_unique<TmuxSession>(options);
    EXPECT_TRUE(s->wait_for_text("7 - Выход из программы")) << s->capture().dump();
    return s;
  }

  static bool step(TmuxSession& s, std::string_view keys, std::string_view next) {
    s.type(keys);
    return s.wait_for_text(next);
  }

  static void quit(TmuxSession& s) {
    s.type("7\r");
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(status->tty_restored);
  }

  // Main-menu choice 1, then 2, and the nine answers of Петров; stops at the question.
  static void enter_petrov(TmuxSession& s) {
    ASSERT_TRUE(step(s, "1\r", "3 - Выход в главное меню")) << s.capture().dump();
    ASSERT_TRUE(step(s, "2\r", "Введите порядковый номер абитурьента")) << s.capture().dump();
    const struct {
      const char* answer;
      const char* next;
    } form[] = {
        {"21", "Введите фамилию"},
        {"Петров", "Введите имя"},
        {"Пётр", "Введите отчество"},
        {"Петрович", "Введите пол"},
        {"м", "Введите номер экзаменационного листа"},
        {"501", "За первый"},
        {"5", "За второй"},
        {"4", "За третий"},
    };
    for (const auto& f : form) {
      ASSERT_TRUE(step(s, std::string(f.answer) + "\r", f.next)) << s.capture().dump();
    }
  }

  test::StoreSite site_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Backends, StoreInTmux,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         test::backend_name);

TEST_P(StoreInTmux, OneProgramsEntryShowsInTheOthersNextTable) {
  auto a = program();
  auto b = program();
  enter_petrov(*a);
  ASSERT_TRUE(step(*a, "5\r", "Продолжить процесс ввода данных?")) << a->capture().dump();
  // Committed as the form stores it: no reminder to save.
  a->type("Н");
  ASSERT_TRUE(a->wait_for_text("3 - Выход в главное меню")) << a->capture().dump();
  EXPECT_FALSE(a->capture().contains("Не забудьте сохранить"));
  ASSERT_TRUE(step(*a, "3\r", "7 - Выход из программы")) << a->capture().dump();
  EXPECT_EQ(stored(), std::vector<ApplicantRecord>{kPetrov});

  ASSERT_TRUE(step(*b, "3\r", "1 - Просмотр основной базы")) << b->capture().dump();
  ASSERT_TRUE(step(*b, "1\r", "Нажмите на любую клавишу")) << b->capture().dump();
  const Capture table = b->capture();
  EXPECT_EQ(table.text(10, 1, 77),
            "║ 21 ║Петров      ║Пётр       ║Петрович    ║  м  ║  501║   5  ║   4  ║   5  ║")
      << table.dump();
  std::cout << "B's table with A's entry:\n" << table.dump() << '\n';
  b->type("x");
  ASSERT_TRUE(b->wait_for_text("2 - Просмотр базы BSTUD")) << b->capture().dump();
  ASSERT_TRUE(step(*b, "3\r", "7 - Выход из программы")) << b->capture().dump();
  quit(*a);
  quit(*b);
}

TEST_P(StoreInTmux, AnEditOfARecordTheOtherDeletedGetsTheConflictWindowAndChangesNothing) {
  store::open_store(uri())->append(kPetrov, store::new_token());
  auto a = program();
  auto b = program();
  // B has Петров's values on screen in the edit.
  ASSERT_TRUE(step(*b, "1\r", "3 - Выход в главное меню")) << b->capture().dump();
  ASSERT_TRUE(step(*b, "1\r", "1 - известен номер абитурьента")) << b->capture().dump();
  ASSERT_TRUE(step(*b, "1\r", "Введите номер абитурьента:")) << b->capture().dump();
  ASSERT_TRUE(step(*b, "21\r", "Введите фамилию")) << b->capture().dump();
  EXPECT_TRUE(b->capture().contains("  Фамилия                      : Петров"));

  // A deletes him.
  ASSERT_TRUE(step(*a, "2\r", "1 - известен номер абитурьента")) << a->capture().dump();
  ASSERT_TRUE(step(*a, "1\r", "Введите номер абитурьента:")) << a->capture().dump();
  ASSERT_TRUE(step(*a, "21\r", "ОПЕРАЦИЯ ВЫПОЛНЕНА")) << a->capture().dump();
  a->type(" ");
  ASSERT_TRUE(a->wait_for_text("7 - Выход из программы")) << a->capture().dump();
  EXPECT_TRUE(stored().empty());

  // B finishes the edit.
  for (const char* next :
       {"Введите имя", "Введите отчество", "Введите пол", "Введите номер экзаменационного листа",
        "За первый    ", "За второй    ", "За третий    "}) {
    ASSERT_TRUE(step(*b, "\r", next)) << b->capture().dump();
  }
  ASSERT_TRUE(step(*b, "3\r", "Запись изменена или удалена")) << b->capture().dump();
  const Capture conflict = b->capture();
  std::cout << "B's conflict window:\n" << conflict.dump() << '\n';
  EXPECT_TRUE(conflict.contains("ОШИБКА")) << conflict.dump();
  EXPECT_TRUE(conflict.contains("другим оператором")) << conflict.dump();
  EXPECT_FALSE(conflict.contains("Не забудьте сохранить"));
  b->type(" ");
  ASSERT_TRUE(b->wait_for_no_text("Запись изменена или удалена")) << b->capture().dump();
  ASSERT_TRUE(b->wait_for_text("3 - Выход в главное меню")) << b->capture().dump();
  EXPECT_TRUE(stored().empty()) << "the store holds A's deletion";
  ASSERT_TRUE(step(*b, "3\r", "7 - Выход из программы")) << b->capture().dump();
  quit(*a);
  quit(*b);
}

// The store goes away while the operator types an applicant: the PostgreSQL server stops, or
// another program holds the SQLite file's lock. The entry is kept, a window says why, and it
// is committed once when the store is back.
TEST_P(StoreInTmux, AnEntryMadeWhileTheStoreIsAwayReachesItOnceWhenItIsBack) {
  auto a = program();
  enter_petrov(*a);
  sqlite3* other = nullptr;
  if (GetParam() == Backend::kPostgres) {
    site_.server().stop();
  } else {
    ASSERT_EQ(sqlite3_open((site_.dir().path() / "shared.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ASSERT_TRUE(step(*a, "5\r", "Нет связи с общей базой")) << a->capture().dump();
  const Capture away = a->capture();
  std::cout << "The window of an entry kept:\n" << away.dump() << '\n';
  EXPECT_TRUE(away.contains(GetParam() == Backend::kPostgres ? "Сервер недоступен"
                                                             : "База занята другой программой"))
      << away.dump();
  ASSERT_TRUE(step(*a, " ", "Продолжить процесс ввода данных?")) << a->capture().dump();
  a->type("Н");
  ASSERT_TRUE(a->wait_for_text("3 - Выход в главное меню")) << a->capture().dump();
  ASSERT_TRUE(step(*a, "3\r", "7 - Выход из программы")) << a->capture().dump();

  if (GetParam() == Backend::kPostgres) {
    site_.server().start();
    // A server lost is tried again in the background, every two seconds.
    std::this_thread::sleep_for(std::chrono::seconds(3));
  } else {
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  // The next main-menu command commits what was kept.
  ASSERT_TRUE(step(*a, "3\r", "1 - Просмотр основной базы")) << a->capture().dump();
  ASSERT_TRUE(step(*a, "1\r", "Нажмите на любую клавишу")) << a->capture().dump();
  EXPECT_TRUE(a->capture().contains("Петров")) << a->capture().dump();
  EXPECT_EQ(stored(), std::vector<ApplicantRecord>{kPetrov});
  a->type("x");
  ASSERT_TRUE(a->wait_for_text("2 - Просмотр базы BSTUD")) << a->capture().dump();
  ASSERT_TRUE(step(*a, "3\r", "7 - Выход из программы")) << a->capture().dump();
  quit(*a);
  EXPECT_EQ(stored(), std::vector<ApplicantRecord>{kPetrov}) << "once";
}

// The database file deleted, or another renamed over it, under a running desk: the next
// command says so, the entry after it is kept with the window that says why, nothing of it
// reaches the file the path now names, and at the end it goes to the recovery file, as
// standard error says.
TEST(StoreFileInTmux, AnEntryAfterTheDatabaseFileWasDeletedOrReplacedWaitsAndIsKept) {
  const struct {
    const char* name;
    bool replaced;
  } cases[] = {{"deleted", false}, {"renamed over", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::StoreSite site(Backend::kSqlite);
    ScratchDir dir;
    TmuxSession::Options options;
    options.working_dir = dir.path();
    options.args = {"--store", site.uri()};
    TmuxSession s(options);
    ASSERT_TRUE(s.wait_for_text("7 - Выход из программы")) << s.capture().dump();
    const auto step = [](TmuxSession& t, std::string_view keys, std::string_view next) {
      t.type(keys);
      return t.wait_for_text(next);
    };

    const auto db = site.dir().path() / "shared.db";
    if (c.replaced) {
      store::open_store("sqlite:" + (site.dir().path() / "other.db").string())
          ->append(kIvanov, store::new_token());
      std::filesystem::rename(site.dir().path() / "other.db", db);
    } else {
      for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(db.string() + suffix);
      }
    }
    // The next command's look at the store tells at once.
    ASSERT_TRUE(step(s, "1\r", "Файл базы заменён или удалён")) << s.capture().dump();
    ASSERT_TRUE(step(s, " ", "3 - Выход в главное меню")) << s.capture().dump();
    ASSERT_TRUE(step(s, "2\r", "Введите порядковый номер абитурьента")) << s.capture().dump();
    for (const char* answer : {"21", "Петров", "Пётр", "Петрович", "м", "501", "5", "4"}) {
      s.type(std::string(answer) + "\r");
      ASSERT_TRUE(s.wait_for_text("Введите")) << s.capture().dump();
    }
    ASSERT_TRUE(step(s, "5\r", "Запись будет внесена,")) << s.capture().dump();
    EXPECT_TRUE(s.capture().contains("Файл базы заменён или удалён")) << s.capture().dump();
    ASSERT_TRUE(step(s, " ", "Продолжить процесс ввода данных?")) << s.capture().dump();
    s.type("Н");
    ASSERT_TRUE(s.wait_for_text("3 - Выход в главное меню")) << s.capture().dump();
    ASSERT_TRUE(step(s, "3\r", "7 - Выход из программы")) << s.capture().dump();
    s.type("7\r");
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(s.program_stderr(), "applicants: 1 change not committed to " + site.uri() +
                                      " (the database file was replaced or deleted); written "
                                      "to bit.dat.changes\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "bit.dat.changes"));
    if (c.replaced) {
      EXPECT_EQ(test::stored_records(*site.open()), std::vector<ApplicantRecord>{kIvanov})
          << "the new file as it was made, not overlaid by the old journal";
    } else {
      EXPECT_FALSE(std::filesystem::exists(db)) << "nothing made anew under the name";
    }
  }
}

// The network path to the server freezes under a desk (nothing answered, nothing closed):
// the entry is kept with the window within five seconds, and the next command does not wait
// again or show the window twice.
TEST(StoreLinkInTmux, AFrozenLinkGivesTheWindowWithinFiveSecondsAndOnce) {
  test::StoreSite site(Backend::kPostgres);
  site.open();
  test::LinkProxy proxy(site.server().dir() + "/.s.PGSQL." + std::to_string(site.server().port()));
  TmuxSession::Options options;
  options.args = {"--store", "postgresql://applicants_owner@127.0.0.1:" +
                                 std::to_string(proxy.port()) + "/applicants"};
  TmuxSession s(options);
  ASSERT_TRUE(s.wait_for_text("7 - Выход из программы")) << s.capture().dump();
  const auto step = [&s](std::string_view keys, std::string_view next) {
    s.type(keys);
    return s.wait_for_text(next);
  };
  ASSERT_TRUE(step("1\r", "3 - Выход в главное меню")) << s.capture().dump();
  ASSERT_TRUE(step("2\r", "Введите порядковый номер абитурьента")) << s.capture().dump();
  for (const char* answer : {"21", "Петров", "Пётр", "Петрович", "м", "501", "5", "4"}) {
    ASSERT_TRUE(step(std::string(answer) + "\r", "Введите")) << s.capture().dump();
  }
  proxy.freeze();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(step("5\r", "Запись будет внесена,")) << s.capture().dump();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(s.capture().contains("Сервер недоступен")) << s.capture().dump();
  ASSERT_TRUE(step(" ", "Продолжить процесс ввода данных?")) << s.capture().dump();
  s.type("Н");
  ASSERT_TRUE(s.wait_for_text("3 - Выход в главное меню")) << s.capture().dump();
  ASSERT_TRUE(step("3\r", "7 - Выход из программы")) << s.capture().dump();
  const auto again = std::chrono::steady_clock::now();
  ASSERT_TRUE(step("3\r", "1 - Просмотр основной базы")) << s.capture().dump();
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(1));
  EXPECT_FALSE(s.capture().contains("Нет связи с общей базой")) << s.capture().dump();
  proxy.thaw();
}

// A store that cannot be reached at start: one line on standard error, status 1, nothing
// drawn.
TEST(StoreStartInTmux, AStoreThatCannotBeReachedIsNamedOnStandardErrorBeforeAnythingIsDrawn) {
  ScratchDir dir;
  {
    std::ofstream out(dir.path() / "bit.dat", std::ios::binary);
    out << "not a database\r\n";
  }
  const std::string uri = "sqlite:" + (dir.path() / "bit.dat").string();
  TmuxSession::Options options;
  options.args = {"--store", uri};
  TmuxSession s(options);
  const auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(s.program_stderr(), "applicants: " + uri + ": the file is not a database\n");
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "0");
}

}  // namespace
}  // namespace applicants::tmux
