// Entering, editing and deleting an applicant in a real terminal, each checked on the screen
// and in the bytes of "bit.dat" after saving.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp866.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

// The applicant the three tests pass on: typed, then edited, then deleted.
constexpr std::string_view kTypedLine =
    R"(абитурьент(21,фио("Петров","Пётр","Петрович"),"м",501,оцен(5,4,5)))";
// Differs from the typed line in two places: the first name, "Пётр" to "Павел", and the second
// mark, 4 to 3.
constexpr std::string_view kEditedLine =
    R"(абитурьент(21,фио("Петров","Павел","Петрович"),"м",501,оцен(5,3,5)))";
// Stands after number 21 in the edit test's starting file, so an edited record that moves to the
// end changes the order of the lines.
constexpr std::string_view kOtherLine =
    R"(абитурьент(1,фио("Иванов","Иван","Иванович"),"м",101,оцен(4,4,4)))";

// The data file's bytes: CP866 lines, each ended by CR LF.
std::string file_of(const std::vector<std::string_view>& utf8_lines) {
  std::string bytes;
  // Joined as raw bytes after conversion, so the result can be compared with the file directly. An
  // empty list gives an empty string.
  for (const auto l : utf8_lines) bytes += cp866::from_utf8(l) + "\r\n";
  return bytes;
}

// The program started in a directory whose "bit.dat" holds the given lines (none: no file).
class MaintenanceInTmux : public ::testing::Test {
 protected:
  void start(const std::vector<std::string_view>& bit_dat) {
    // No lines means no file at all, not an empty one: the first test later checks that nothing
    // has been created before the save.
    if (!bit_dat.empty()) {
      // The stream is closed at the end of this block, so the bytes are in the file before the
      // program starts and reads it.
      std::ofstream out(bit_dat_path(), std::ios::binary);
      out << file_of(bit_dat);
    }
    TmuxSession::Options options;
    options.working_dir = dir_.path();
    session_ = std::make_unique<TmuxSession>(options);
    ASSERT_TRUE(session_->wait_for_text("7 - Выход из программы")) << dump();
  }

  // Runs after a failed test body too. A test must leave the program at its main menu, where 7
  // ends it; in any other state the exit checks below fail as well.
  void TearDown() override {
    if (!session_) return;
    session_->type("7\r");
    const auto status = session_->wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(status->tty_restored);
  }

  TmuxSession& s() { return *session_; }
  // Gives an empty string before the session exists, so it can be used in any failure message.
  std::string dump() const { return session_ ? session_->capture().dump() : std::string(); }
  std::filesystem::path bit_dat_path() const { return dir_.path() / "bit.dat"; }

  // Types `keys` and waits for `next` to show.
  bool step(std::string_view keys, std::string_view next) {
    // The wait is for text on the screen, whoever put it there: `next` must be absent before the
    // keys are typed, or the step passes at once.
    s().type(keys);
    return s().wait_for_text(next);
  }

  // Main-menu choice 5, then 2: the applicant base into "bit.dat"; back at the main menu.
  void save_applicants() {
    ASSERT_TRUE(step("5\r", "2 - Сохранить основную базу в файле bit.dat")) << dump();
    ASSERT_TRUE(step("2\r", "ОПЕРАЦИЯ ВЫПОЛНЕНА")) << dump();
    s().type(" ");
    // The window has to go first; only then does the menu text show that the next key will reach
    // the menu.
    ASSERT_TRUE(s().wait_for_no_text("ОПЕРАЦИЯ ВЫПОЛНЕНА")) << dump();
    ASSERT_TRUE(s().wait_for_text("7 - Выход из программы")) << dump();
  }

  std::string bit_dat() const {
    // A file that cannot be opened also reads as an empty string, so a test expecting "" must
    // check separately that the file exists.
    std::ifstream in(bit_dat_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Declared before the session, so it is destroyed after it and the program's working directory
  // outlives the session.
  ScratchDir dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(MaintenanceInTmux, TypeOneApplicantAndAnswerCapitalEn) {
  start({});
  ASSERT_TRUE(step("1\r", "3 - Выход в главное меню")) << dump();
  Capture c = s().capture();
  // The two "p" in this title are Latin letters, unlike those in the main menu's item; retyped in
  // Cyrillic, the text would no longer match.
  EXPECT_EQ(c.text(0, 30, 20), "Коppектировка данных") << c.dump();
  EXPECT_EQ(c.text(10, 27, 20), "1 - Изменение данных");
  EXPECT_EQ(c.text(13, 27, 2), "=>");
  // The high hex digit is the background and the low one the text: 0x30 is black on cyan.
  EXPECT_EQ(c.pc_attr(0, 30), 0x30);
  EXPECT_EQ(c.pc_attr(10, 27), 0x1A);

  ASSERT_TRUE(step("2\r", "Введите порядковый номер абитурьента")) << dump();
  const struct {
    const char* answer;
    const char* next_prompt;
  } form[] = {
      {"21", "Введите фамилию"},
      {"Петров", "Введите имя"},
      {"Пётр", "Введите отчество"},
      {"Петрович", "Введите пол"},
      {"м", "Введите номер экзаменационного листа"},
      {"501", "За первый"},
      {"5", "За второй"},
      {"4", "За третий"},
      {"5", "Продолжить процесс ввода данных?"},
  };
  // Each answer is paired with the prompt that follows it: "21" goes to the number prompt already
  // showing, then "Введите фамилию" is awaited.
  for (const auto& f : form) {
    ASSERT_TRUE(step(std::string(f.answer) + "\r", f.next_prompt)) << f.answer << "\n" << dump();
  }
  // The question opens over the form without clearing it, so the rows above and below the window
  // still show the prompts with their answers.
  c = s().capture();
  EXPECT_EQ(c.text(0, 32, 17), "Ввод новых данных") << c.dump();
  EXPECT_EQ(c.text(2, 1, 45), "  Введите порядковый номер абитурьента   : 21");
  EXPECT_EQ(c.text(4, 1, 49), "  Введите фамилию                        : Петров");
  EXPECT_EQ(c.text(16, 1, 41), "          За первый                   : 5");
  EXPECT_EQ(c.text(20, 1, 41), "          За третий                   : 5");
  EXPECT_EQ(c.text(6, 35, 6), "Вопрос");
  EXPECT_EQ(c.text(11, 32, 10), "[Д]а/[Н]ет");
  EXPECT_EQ(c.pc_attr(6, 35), 0x78);
  EXPECT_EQ(c.pc_attr(11, 32), 0x2B);

  // One key answers the question, with no Enter.
  ASSERT_TRUE(step("Н", "Не забудьте сохранить")) << dump();
  ASSERT_TRUE(step(" ", "3 - Выход в главное меню")) << dump();
  c = s().capture();
  EXPECT_FALSE(c.contains("Введите")) << c.dump();
  ASSERT_TRUE(step("3\r", "7 - Выход из программы")) << dump();

  // Until the save the new applicant is only in the program's memory.
  EXPECT_FALSE(std::filesystem::exists(bit_dat_path()));
  save_applicants();
  EXPECT_EQ(bit_dat(), file_of({kTypedLine}));
}

TEST_F(MaintenanceInTmux, EditTheApplicantWhichMovesToTheEnd) {
  start({kTypedLine, kOtherLine});
  ASSERT_TRUE(step("1\r", "3 - Выход в главное меню")) << dump();
  ASSERT_TRUE(step("1\r", "1 - известен номер абитурьента")) << dump();
  Capture c = s().capture();
  EXPECT_EQ(c.text(0, 32, 16), "Изменение данных") << c.dump();
  EXPECT_EQ(c.text(12, 23, 21), "2 - известна  фамилия");
  ASSERT_TRUE(step("1\r", "Введите номер абитурьента:")) << dump();
  ASSERT_TRUE(step("21\r", "Введите фамилию")) << dump();

  c = s().capture();
  EXPECT_EQ(c.text(2, 1, 35), "  Порядковый номер абитурьента : 21") << c.dump();
  EXPECT_EQ(c.text(3, 1, 39), "  Фамилия                      : Петров");
  EXPECT_EQ(c.text(4, 1, 37), "  Имя                          : Пётр");
  EXPECT_EQ(c.text(7, 1, 36), "  Номер экзаменационного листа : 501");
  EXPECT_EQ(c.text(11, 1, 51), "  За первый:  5     За второй:  4     За третий:  5");
  // The surname starts at column 34, so this cell is its second letter.
  EXPECT_EQ(c.pc_attr(3, 35), 0x1A);

  // Only the first name and the second mark get new values.
  const struct {
    const char* answer;
    // The mark prompts carry trailing spaces because the record shown above already has "За
    // первый:" with a colon; without the spaces the wait would match that line.
    const char* next_prompt;
  } answers[] = {
      {"", "Введите имя"},    {"Павел", "Введите отчество"},
      {"", "Введите пол"},    {"", "Введите номер экзаменационного листа"},
      {"", "За первый    "},  {"", "За второй    "},
      {"3", "За третий    "}, {"", "Не забудьте сохранить"},
  };
  // An empty answer sends Enter alone, which keeps the old value: the marks 5,4,5 answered with
  // "", "3", "" become 5,3,5.
  for (const auto& a : answers) {
    ASSERT_TRUE(step(std::string(a.answer) + "\r", a.next_prompt)) << a.next_prompt << "\n"
                                                                   << dump();
  }
  ASSERT_TRUE(step(" ", "3 - Выход в главное меню")) << dump();
  ASSERT_TRUE(step("3\r", "7 - Выход из программы")) << dump();
  save_applicants();
  EXPECT_EQ(bit_dat(), file_of({kOtherLine, kEditedLine}));
}

TEST_F(MaintenanceInTmux, DeleteTheApplicantBySurname) {
  start({kEditedLine});
  ASSERT_TRUE(step("2\r", "2 - известна  фамилия")) << dump();
  Capture c = s().capture();
  EXPECT_EQ(c.text(0, 31, 19), "Уничтожение записей") << c.dump();
  EXPECT_EQ(c.pc_attr(0, 31), 0x6B);
  EXPECT_EQ(c.pc_attr(11, 23), 0x30);
  ASSERT_TRUE(step("2\r", "Введите фамилию абитурьента:")) << dump();
  // The record goes as soon as the surname is entered; no question comes in between.
  ASSERT_TRUE(step("Петров\r", "ОПЕРАЦИЯ ВЫПОЛНЕНА")) << dump();
  c = s().capture();
  EXPECT_EQ(c.text(6, 37, 2), "ОК") << c.dump();
  EXPECT_EQ(c.text(16, 23, 7), ">Петров");
  s().type(" ");
  // Title and last menu item are looked for in the same capture, so a half-drawn screen does not
  // pass.
  ASSERT_TRUE(s().wait_until([](const Capture& now) {
    return now.text(0, 31, 19) == "СПИСОК АБИТУРЬЕНТОВ" && now.contains("7 - Выход из программы");
  })) << dump();
  save_applicants();
  // An empty base makes an empty file.
  EXPECT_TRUE(std::filesystem::exists(bit_dat_path()));
  EXPECT_EQ(bit_dat(), "");
}

}  // namespace
}  // namespace applicants::tmux
