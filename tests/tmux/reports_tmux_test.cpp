// The view menu, the two tables, building BSTUD and the About window in a real terminal.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "text/cp866.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

// A fresh directory holding a "bit.dat" of three applicants, and the program started in it.
class ReportsInTmux : public ::testing::Test {
 protected:
  // The process id and the test's name make the directory unique, so tests running side by side do
  // not share a "bit.dat". If the wait at the end fails, the test body is skipped but TearDown
  // still runs.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("reports_tmux_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run can leave a directory behind, and process ids come round again.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::ofstream out(dir_ / "bit.dat", std::ios::binary);
    for (const char* line : {
             R"(абитурьент(1,фио("Иванов","Иван","Иванович"),"м",101,оцен(5,4,5)))",
             R"(абитурьент(2,фио("Петрова","Анна","Сергеевна"),"ж",102,оцен(3,3,4)))",
             R"(абитурьент(3,фио("Сидоров","Пётр","Ильич"),"м",103,оцен(32767,1,0)))",
         }) {
      out << cp866::from_utf8(line) << "\r\n";
    }
    // Closing flushes the records to disk before the program starts and reads them.
    out.close();
    TmuxSession::Options options;
    options.working_dir = dir_;
    session_ = std::make_unique<TmuxSession>(options);
    ASSERT_TRUE(session_->wait_for_text("7 - Выход из программы")) << session_->capture().dump();
  }

  // Types the main menu's exit choice, so every test has to finish at the main menu; in another
  // window "7" would not mean exit. The session may be null if SetUp threw before creating it.
  void TearDown() override {
    if (session_) {
      session_->type("7\r");
      const auto status = session_->wait_exit();
      EXPECT_TRUE(status && status->exited && status->code == 0);
      // The session goes before its working directory is removed.
      session_.reset();
    }
    std::error_code ec;
    // With the error code given, a failed clean-up is ignored instead of throwing.
    std::filesystem::remove_all(dir_, ec);
  }

  TmuxSession& s() { return *session_; }

  std::filesystem::path dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(ReportsInTmux, ViewMenuShowsTheApplicantTable) {
  s().type("3\r");
  ASSERT_TRUE(s().wait_for_text("1 - Просмотр основной базы")) << s().capture().dump();
  s().type("1\r");
  ASSERT_TRUE(s().wait_for_text("Нажмите на любую клавишу")) << s().capture().dump();
  const Capture c = s().capture();
  // Arguments are row, column and width, counted from 0. The title's last "p" in the first word is
  // a Latin letter, unlike the Cyrillic one in the menu item.
  EXPECT_EQ(c.text(0, 29, 22), "Просмотp основной базы") << c.dump();
  EXPECT_EQ(c.text(3, 1, 77),
            "╔═══════════════════════════════════════════════════════════════════════════╗");
  EXPECT_EQ(c.text(10, 1, 77),
            "║ 1  ║Иванов      ║Иван       ║Иванович    ║  м  ║  101║   5  ║   4  ║   5  ║");
  EXPECT_EQ(c.text(11, 1, 77),
            "║ 2  ║Петрова     ║Анна       ║Сергеевна   ║  ж  ║  102║   3  ║   3  ║   4  ║");
  // The first mark, 32767, is wider than its cell: after three blanks only its first three
  // characters fit, giving "327".
  EXPECT_EQ(c.text(12, 1, 77),
            "║ 3  ║Сидоров     ║Пётр       ║Ильич       ║  м  ║  103║   327║   1  ║   0  ║");
  EXPECT_EQ(c.text(13, 1, 77),
            "╚════╩════════════╩═══════════╩════════════╩═════╩═════╩══════╩══════╩══════╝");
  EXPECT_EQ(c.text(23, 27, 24), "Нажмите на любую клавишу");
  // In a PC attribute byte the high hex digit is the background and the low one the foreground:
  // 0x1A is light green on blue, 0x1F white on blue.
  EXPECT_EQ(c.pc_attr(0, 0), 0x1A);
  EXPECT_EQ(c.pc_attr(10, 7), 0x1F);
  EXPECT_EQ(c.pc_attr(23, 27), 0x1F);

  s().type("x");
  // The Latin "p" matters here: the view menu that returns shows "1 - Просмотр основной базы", so
  // a Cyrillic spelling would still be found and the wait would time out.
  ASSERT_TRUE(s().wait_for_no_text("Просмотp основной базы")) << s().capture().dump();
  EXPECT_TRUE(s().capture().contains("2 - Просмотр базы BSTUD"));
  // Back to the main menu, where TearDown expects to type its "7".
  s().type("3\r");
  ASSERT_TRUE(s().wait_for_text("7 - Выход из программы")) << s().capture().dump();
}

// Builds BSTUD from the loaded base with choice 6, then reads it back through the view menu. The
// last column of the table is the sum of the three marks: 5+4+5 gives 14, 3+3+4 gives 10.
TEST_F(ReportsInTmux, BuiltStudentBaseShowsInTheStudentTable) {
  s().type("6\r");
  ASSERT_TRUE(s().wait_for_text("База BSTUD создана.")) << s().capture().dump();
  Capture c = s().capture();
  EXPECT_EQ(c.text(6, 18, 40), "┌──────Создание базы данных BSTUD──────┐");
  EXPECT_EQ(c.text(9, 19, 38), "       Не забудьте сохранить ее!      ");
  EXPECT_EQ(c.pc_attr(8, 30), 0x2B);
  EXPECT_EQ(c.pc_attr(6, 18), 0x78);

  s().type("x");
  ASSERT_TRUE(s().wait_for_no_text("База BSTUD создана.")) << s().capture().dump();
  s().type("3\r");
  ASSERT_TRUE(s().wait_for_text("2 - Просмотр базы BSTUD")) << s().capture().dump();
  s().type("2\r");
  ASSERT_TRUE(s().wait_for_text("СПИСОК СТУДЕНТОВ")) << s().capture().dump();
  c = s().capture();
  EXPECT_EQ(c.text(0, 27, 26), "Просмотр новой базы данных") << c.dump();
  EXPECT_EQ(c.text(8, 10, 58), "║ 1  ║Иванов      ║Иван       ║Иванович    ║  101║   14  ║");
  EXPECT_EQ(c.text(9, 10, 58), "║ 2  ║Петрова     ║Анна       ║Сергеевна   ║  102║   10  ║");
  // The sum 32767+1+0 is 32768, one past the signed 16-bit range, so it wraps to -32768; the cell
  // has room for its first four characters, "-327".
  EXPECT_EQ(c.text(10, 10, 58), "║ 3  ║Сидоров     ║Пётр       ║Ильич       ║  103║   -327║");
  EXPECT_EQ(c.text(11, 10, 58), "╚════╩════════════╩═══════════╩════════════╩═════╩═══════╝");
  EXPECT_EQ(c.text(23, 27, 24), "Нажмите на любую клавишу");

  s().type("y");
  ASSERT_TRUE(s().wait_for_no_text("СПИСОК СТУДЕНТОВ")) << s().capture().dump();
  s().type("3\r");
  ASSERT_TRUE(s().wait_for_text("7 - Выход из программы")) << s().capture().dump();
}

TEST_F(ReportsInTmux, AboutWindowClosesOnAKeyAndTheMainWindowReturns) {
  // Through the view menu and back, so the main window holds only its menu.
  s().type("3\r");
  ASSERT_TRUE(s().wait_for_text("3 - Выход в главное меню")) << s().capture().dump();
  s().type("3\r");
  ASSERT_TRUE(s().wait_for_no_text("3 - Выход в главное меню")) << s().capture().dump();
  ASSERT_TRUE(s().wait_for_text("7 - Выход из программы"));
  // The same screen twice in a row: the frame has arrived whole.
  std::vector<std::string> main_window;
  // The saved screen starts empty, so the first poll normally just stores a frame and a later one
  // has to match it. The comparison comes before the move, which leaves the new frame's vector
  // unspecified. On success the saved screen is the baseline for the check at the end.
  ASSERT_TRUE(s().wait_until([&](const Capture&) {
    std::vector<std::string> now = s().screen_lines();
    const bool settled = now == main_window;
    main_window = std::move(now);
    return settled;
  }));

  s().type("0\r");
  ASSERT_TRUE(s().wait_for_text("Нажмите на любую клавишу")) << s().capture().dump();
  const Capture c = s().capture();
  EXPECT_EQ(c.text(0, 34, 12), "О системе...") << c.dump();
  EXPECT_EQ(c.text(3, 22, 32), "Инфоpмационно-спpавочная система");
  EXPECT_EQ(c.text(5, 29, 19), "Список абитурьентов");
  EXPECT_NE(c.line(15).find("2026"), std::string::npos);
  EXPECT_EQ(c.text(23, 27, 24), "Нажмите на любую клавишу");
  EXPECT_EQ(c.pc_attr(0, 0), 0x1E);
  EXPECT_EQ(c.pc_attr(3, 22), 0x1B);

  s().type("x");
  ASSERT_TRUE(s().wait_for_no_text("Инфоpмационно")) << s().capture().dump();
  // Polls instead of comparing once, since the About text can vanish before the main window is
  // fully redrawn. Equality of all lines shows that nothing of the About window is left behind.
  EXPECT_TRUE(s().wait_until([&](const Capture&) { return s().screen_lines() == main_window; }))
      << s().capture().dump();
}

}  // namespace
}  // namespace applicants::tmux
