// The run as a whole around the data files: what a hang-up leaves behind, and what the next
// start says of it.

#include "app/program.hpp"
#include "support/program_calls.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>

#include "support/harness.hpp"
#include "support/scripted_terminal.hpp"
#include "support/temp_dir.hpp"

namespace applicants {
namespace {

using test::cp;

// A terminal that goes away, as a hung-up line does, once its keys have all been read.
class HangingUpTerminal : public ScriptedTerminal {
 public:
  using ScriptedTerminal::ScriptedTerminal;
  std::optional<Key> next_key(std::optional<Clock::time_point> deadline) override {
    if (!deadline && pending_keys() == 0) throw TerminalClosed(128 + SIGHUP);
    return ScriptedTerminal::next_key(deadline);
  }
};

const std::string kIvanovLine =
    cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n");
const std::string kPetrovLine =
    cp("абитурьент(2,фио(\"Петров\",\"Петр\",\"Петрович\"),\"ж\",102,оцен(3,3,4))\r\n");

// Main-menu choice 1, then 2: one applicant typed into the form, the last; back at the
// main menu.
const std::string kTypePetrov =
    "1<Enter>2<Enter>2<Enter>Петров<Enter>Петр<Enter>Петрович<Enter>ж<Enter>102<Enter>"
    "3<Enter>3<Enter>4<Enter>Н 3<Enter>";

void make_old(const char* path) {
  const timespec times[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0);
}

// Rows of a screen as UTF-8.
std::string row(const Screen& s, int r) { return s.row_utf8(r); }

TEST(RecoveryRun, AHangUpWritesWhatWasTypedBesideTheDataFileAndEndsAsBefore) {
  test::TempDir dir;
  dir.write("bit.dat", kIvanovLine);
  HangingUpTerminal term(kTypePetrov);
  try {
    test::run(term);
    ADD_FAILURE() << "the run went on";
  } catch (const TerminalClosed& closed) {
    EXPECT_EQ(closed.exit_status(), 128 + SIGHUP);
  }
  EXPECT_EQ(dir.read("bit.dat"), kIvanovLine);
  EXPECT_EQ(dir.read("bit.dat.save"), kIvanovLine + kPetrovLine);
  // The students never changed.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bstud.dat.save"));
}

// Choice 7 still ends the program at once, with no question, but what it would lose goes to
// the recovery file first, and standard error says where.
TEST(RecoveryRun, ChoiceSevenKeepsWhatWasTypedAndNothingIsWrittenWhenNothingChanged) {
  struct Case {
    std::string keys;
    std::string recovered;  // "" for no recovery file
    std::string farewell;
  };
  const Case cases[] = {
      {"abc<Enter>", "", ""},
      {"7<Enter>", "", ""},
      {kTypePetrov + "7<Enter>", kIvanovLine + kPetrovLine,
       "applicants: the unsaved applicants are in bit.dat.save"},
      {kTypePetrov + "5<Enter>2<Enter> 7<Enter>", "", ""},
      // A load clears the base first, as it always has, a mistyped name or Esc included;
      // what it held goes to the recovery file before.
      {kTypePetrov + "4<Enter>1<Enter>typo.dat<Enter> 5<Enter>7<Enter>", kIvanovLine + kPetrovLine,
       "applicants: the unsaved applicants are in bit.dat.save"},
      {kTypePetrov + "4<Enter>1<Enter><Esc> 5<Enter>7<Enter>", kIvanovLine + kPetrovLine,
       "applicants: the unsaved applicants are in bit.dat.save"},
      {kTypePetrov + "4<Enter>2<Enter> 5<Enter>7<Enter>", kIvanovLine + kPetrovLine,
       "applicants: the unsaved applicants are in bit.dat.save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    test::TempDir dir;
    dir.write("bit.dat", kIvanovLine);
    HangingUpTerminal term(c.keys);
    std::string farewell;
    try {
      EXPECT_EQ(run(term, nullptr, farewell), 0);
    } catch (const TerminalClosed&) {
    }
    EXPECT_EQ(farewell, c.farewell);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "bit.dat.save"), !c.recovered.empty());
    if (!c.recovered.empty()) {
      EXPECT_EQ(dir.read("bit.dat.save"), c.recovered);
      EXPECT_EQ(dir.read("bit.dat"), kIvanovLine);
    }
  }
}

// The start-up load first, as always; then the warning over the main window, which the
// start-up load's own words stay under.
TEST(RecoveryRun, TheNextStartNamesTheRecoveryFileAfterTheStartUpLoad) {
  test::TempDir dir;
  dir.write("bit.dat", kIvanovLine);
  make_old("bit.dat");
  dir.write("bit.dat.save", kIvanovLine + kPetrovLine);
  ScriptedTerminal term(" 7<Enter>");
  EXPECT_EQ(test::run(term), 0);
  ASSERT_GE(term.screens().size(), 2u);
  const Screen& warning = term.screens()[0];
  EXPECT_NE(row(warning, 6).find("Предупреждение"), std::string::npos) << row(warning, 6);
  EXPECT_NE(row(warning, 8).find("записаны в файл bit.dat.save"), std::string::npos);
  EXPECT_NE(row(warning, 22).find("*База загружена*"), std::string::npos);
  EXPECT_NE(row(term.screens()[1], 15).find("7 - Выход из программы"), std::string::npos);
  EXPECT_NE(row(term.screens()[1], 22).find("*База загружена*"), std::string::npos);
  // Named, and left where it is.
  EXPECT_EQ(dir.read("bit.dat.save"), kIvanovLine + kPetrovLine);

  // Without "bit.dat": its error window for the tone, then the warning.
  std::filesystem::remove(dir.path() / "bit.dat");
  ScriptedTerminal again(" 7<Enter>");
  EXPECT_EQ(test::run(again), 0);
  ASSERT_GE(again.screens().size(), 2u);
  EXPECT_NE(row(again.screens()[0], 9).find("Нет базы на диске"), std::string::npos);
  EXPECT_NE(row(again.screens()[1], 8).find("записаны в файл bit.dat.save"), std::string::npos);
}

}  // namespace
}  // namespace applicants
