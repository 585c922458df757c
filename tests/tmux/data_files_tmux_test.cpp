// The data files in a real terminal: the start-up load with a good, a missing and a
// malformed "bit.dat", and a save and load under a Cyrillic file name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "support/tmux_steps.hpp"
#include "text/cp866.hpp"
#include "tmux/tmux_session.hpp"

namespace applicants::tmux {
namespace {

constexpr std::string_view kLoaded = "*База загружена*";

std::string applicant_file() {
  return cp866::from_utf8(
      "абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n"
      "абитурьент(2,фио(\"Ив\\\"ан\\\\ов\",\"Петр\",\"Петрович\"),\"ж\",102,оцен(3,3,4))\r\n");
}

TEST(DataFilesTmux, AGoodBitDatIsLoadedAndSaidSoUnderTheMenu) {
  ScratchDir dir;
  write_file(dir.path() / "bit.dat", applicant_file());
  TmuxSession s(in(dir));
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
  ASSERT_TRUE(s.wait_for_text(kLoaded)) << s.capture().dump();
  // Interior row 21, column 30 of the main window, in its colours.
  const Capture c = s.capture();
  EXPECT_EQ(c.text(22, 31, 16), kLoaded) << c.dump();
  EXPECT_EQ(c.pc_attr(22, 31), 0x1A);
  EXPECT_FALSE(c.contains("ОШИБКА"));
  // The records are there: saved again they give the same bytes.
  s.type("5\r");
  ASSERT_TRUE(s.wait_for_text("2 - Сохранить основную базу в файле bit.dat")) << s.capture().dump();
  s.type("2\r");
  ASSERT_TRUE(s.wait_for_text("ОПЕРАЦИЯ ВЫПОЛНЕНА")) << s.capture().dump();
  s.type(" ");
  ASSERT_TRUE(s.wait_for_no_text("ОПЕРАЦИЯ ВЫПОЛНЕНА")) << s.capture().dump();
  EXPECT_EQ(read_file(dir.path() / "bit.dat"), applicant_file());
  leave(s);
}

TEST(DataFilesTmux, WithoutBitDatTheErrorWindowGoesAwayByItself) {
  ScratchDir dir;
  TmuxSession s(in(dir));
  ASSERT_TRUE(s.wait_for_text("Нет базы на диске")) << s.capture().dump();
  EXPECT_EQ(s.capture().pc_attr(9, 29), 0x4A);
  // No key is typed: the window lasts as long as its tone.
  ASSERT_TRUE(s.wait_for_no_text("Нет базы на диске")) << s.capture().dump();
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
  EXPECT_FALSE(s.capture().contains(kLoaded));
  leave(s);
}

TEST(DataFilesTmux, AMalformedBitDatEndsTheProgramWithItsNumber) {
  ScratchDir dir;
  write_file(dir.path() / "bit.dat",
             applicant_file() + cp866::from_utf8("студент(1,фио(\"a\",\"b\",\"c\"),2,3)\r\n"));
  TmuxSession s(in(dir));
  ASSERT_TRUE(s.wait_for_text("Press the SPACE bar")) << s.capture().dump();
  const Capture c = s.capture();
  EXPECT_TRUE(c.contains("KORVAL ERROR")) << c.dump();
  EXPECT_TRUE(c.contains("1107")) << c.dump();
  EXPECT_TRUE(c.contains("file bit.dat, line 3, column 1")) << c.dump();
  s.type(" ");
  const auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 83);  // 1107 % 256
  EXPECT_TRUE(status->tty_restored);
  // Nothing was written over the damaged file.
  EXPECT_EQ(read_file(dir.path() / "bit.dat"),
            applicant_file() + cp866::from_utf8("студент(1,фио(\"a\",\"b\",\"c\"),2,3)\r\n"));
}

TEST(DataFilesTmux, ACyrillicFileNameIsSavedAndLoadedAsTyped) {
  ScratchDir dir;
  write_file(dir.path() / "bit.dat", applicant_file());
  TmuxSession s(in(dir));
  ASSERT_TRUE(s.wait_for_text(kLoaded)) << s.capture().dump();
  s.type("5\r");
  ASSERT_TRUE(s.wait_for_text("1 - Сохранить основную базу в указанном файле"))
      << s.capture().dump();
  s.type("1\r");
  ASSERT_TRUE(s.wait_for_text("Введите имя файла : ")) << s.capture().dump();
  s.type("данные.dat\r");
  ASSERT_TRUE(s.wait_for_text("ОПЕРАЦИЯ ВЫПОЛНЕНА")) << s.capture().dump();
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
  EXPECT_EQ(read_file(dir.path() / "данные.dat"), applicant_file());

  // An empty name cannot be saved: the program says so and goes on.
  s.type("5\r1\r\r");
  ASSERT_TRUE(s.wait_for_text("Ошибка 1027")) << s.capture().dump();
  s.type(" ");
  ASSERT_TRUE(s.wait_for_no_text("Ошибка 1027")) << s.capture().dump();
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();

  // Loaded back into BSTUD it is the wrong kind: the load menu shows where and goes on.
  s.type("4\r3\rданные.dat\r");
  ASSERT_TRUE(s.wait_for_text("Ошибка 1107 в строке 1")) << s.capture().dump();
  EXPECT_TRUE(s.capture().contains("Ожидалось: имя студент")) << s.capture().dump();
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text("5 - Выход в основное меню")) << s.capture().dump();
  s.type("1\rданные.dat\r");
  ASSERT_TRUE(s.wait_for_text("ОПЕРАЦИЯ ВЫПОЛНЕНА")) << s.capture().dump();
  s.type(" 5\r");
  ASSERT_TRUE(s.wait_for_text(kMenuEnd)) << s.capture().dump();
  leave(s);
}

}  // namespace
}  // namespace applicants::tmux
