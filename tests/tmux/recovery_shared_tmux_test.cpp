// A desk on a shared store, in a real terminal, on SQLite and on PostgreSQL, that another
// program's work must not leave on a wrong list: the whole list replaced by `--copy` while
// the desk types an entry.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.hpp"
#include "support/harness.hpp"
#include "support/program_run.hpp"
#include "support/store_site.hpp"
#include "support/tmux_steps.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

using test::Backend;

const ApplicantRecord kSidorov =
    test::applicant(7, "Сидоров", "Семён", "Семёнович", "м", 301, 3, 3, 3);
const ApplicantRecord kIvanov = test::applicant(1, "Иванов", "Иван", "Иванович", "м", 101, 5, 4, 5);
const ApplicantRecord kPetrov =
    test::applicant(21, "Петров", "Петр", "Петрович", "м", 501, 5, 4, 3);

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

}  // namespace
}  // namespace applicants::tmux
