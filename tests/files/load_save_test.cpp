// The start-up load, the load menu and the save menu, driven with scripted keys.

#include "files/load_save.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_fixture.hpp"
#include "support/harness.hpp"
#include "support/sample_applicants.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;
using test::applicant;
using test::operator""_f;
using test::cp;
using test::kIvanov;
using test::padded;
using test::records;
using Tone = ScriptedTerminal::Tone;

// Sounded once when the load or save window opens; drawing the menu again or coming back to it
// after a message adds none.
constexpr Tone kMenuTone{220, 5};
// Sounded by the error windows; the one that reports success is silent.
constexpr Tone kErrorTone{294, 70};

// The load and save windows: outer top left (5, 10), interior 13 rows of 58 columns.
constexpr int kFileTop = 6, kFileLeft = 11, kFileWidth = 58;
// The message windows: interior from screen row 7, column 19, 38 columns.
constexpr int kMessageTop = 7, kMessageLeft = 19, kMessageWidth = 38;

// The five choices and the prompt, in the order of the window's rows. A freshly drawn menu starts
// at interior row 2, which puts the prompt on row 7.
const std::vector<std::string> kLoadMenu = {
    "  1 - Загрузить основную базу из выбранного файла",
    "  2 - Загрузить основную базу из файла bit.dat",
    "  3 - Загрузить базу BSTUD из выбранного файла",
    "  4 - Загрузить базу BSTUD из файла bstud.dat",
    "  5 - Выход в основное меню",
    "  =>",
};

const std::vector<std::string> kSaveMenu = {
    "  1 - Сохранить основную базу в указанном файле",
    "  2 - Сохранить основную базу в файле bit.dat",
    "  3 - Сохранить базу BSTUD в указанном файле",
    "  4 - Сохранить базу BSTUD в файле bstud.dat",
    "  5 - Выход в основное меню",
    "  =>",
};

const ApplicantRecord kPetrov = applicant(
    "number"_f = 2, "surname"_f = "Петров", "first_name"_f = "Петр", "patronymic"_f = "Петрович",
    "sex"_f = "м", "sheet_number"_f = 102, "mark1"_f = 3, "mark2"_f = 3, "mark3"_f = 4);
const StudentRecord kStudent{3, {cp("Сидоров"), cp("Сидор"), cp("Сидорович")}, 103, 12};

// The exact bytes of a record in a file: CP866 text, ended by CR LF. They are spelled out here and
// not made with format_record_line, so a change in the format shows up as a difference.
std::string ivanov_line() {
  return cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n");
}
std::string applicant_lines() {
  return ivanov_line() +
         cp("абитурьент(2,фио(\"Петров\",\"Петр\",\"Петрович\"),\"м\",102,оцен(3,3,4))\r\n");
}
std::string student_lines() {
  return cp("студент(3,фио(\"Сидоров\",\"Сидор\",\"Сидорович\"),103,12)\r\n");
}

// Holds one program state: a harness with its bases, and the ledger and the list made from them.
// load() and save() start from a fresh state, while run_load() and run_save() go on with the
// current one, as a test must when a save depends on what an earlier load saw. Files on disk are
// not touched by fresh(), so what a test writes is there for the runs after it.
class LoadSave : public test::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    fresh();
  }

  // A new program state: a run that ran out of keys leaves its windows open, so every run
  // that is looked at after it starts from the main window alone.
  void fresh() {
    harness_ = std::make_unique<test::Harness>();
    // The ledger and the list are made from the harness's bases, so a new harness needs new ones.
    // A new ledger also knows nothing of files that earlier states loaded or saved.
    ledger_ = std::make_unique<FileLedger>(h().bases);
    list_ = std::make_unique<ApplicantList>(h().bases.applicants);
    h().console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
    if (fill_bases_) {
      base_append(h().bases.applicants, kIvanov);
      base_append(h().bases.students, kStudent);
    }
  }

  // The load or save menu run afresh on `keys`; true when it returned, false when it ran out
  // of keys (the screen is then the one at that wait).
  bool load(std::string_view keys, test::FaultyFileLayer* layer = nullptr) {
    fresh();
    h().type(keys);
    return run_load(layer);
  }
  bool save(std::string_view keys, test::FaultyFileLayer* layer = nullptr) {
    fresh();
    h().type(keys);
    return run_save(layer);
  }

  // Keeps the bases, the ledger and any keys already typed. Without a layer the menu is called
  // with its own default.
  bool run_load(test::FaultyFileLayer* layer = nullptr) {
    return h().run([&] {
      if (layer) {
        load_menu(h().console, h().bases.students, ledger(), list(), *layer);
      } else {
        load_menu(h().console, h().bases.students, ledger(), list());
      }
    });
  }
  bool run_save(test::FaultyFileLayer* layer = nullptr) {
    return h().run([&] {
      if (layer) {
        save_menu(h().console, h().bases.students, ledger(), list(), *layer);
      } else {
        save_menu(h().console, h().bases.students, ledger(), list());
      }
    });
  }

  // Interior row `r` of the load or save window, as UTF-8.
  std::string file_row(int r) const { return h().text(kFileTop + r, kFileLeft, kFileWidth); }
  static std::string file_line(std::string_view utf8) { return padded(utf8, kFileWidth); }
  // Interior row `r` of a message window.
  std::string message_row(int r) const {
    return h().text(kMessageTop + r, kMessageLeft, kMessageWidth);
  }
  // The length is taken in CP866 characters, as in UTF-8 it would count Cyrillic letters twice. An
  // odd blank goes to the right: "Файл: bit.dat" has 13 characters, so 12 blanks come before it
  // and 13 after.
  static std::string centred(std::string_view utf8) {
    const std::string text(utf8);
    const int length = static_cast<int>(cp(text).size());
    return padded(std::string((kMessageWidth - length) / 2, ' ') + text, kMessageWidth);
  }

  // The window shows `menu` from interior row `first` and nothing else.
  void expect_only_menu(const std::vector<std::string>& menu, int first = 2) {
    // Covers all 13 interior rows, so an earlier answer or a prompt left over from before the
    // window was cleared fails the check.
    for (int r = 0; r < 13; ++r) {
      const int i = r - first;
      const std::string want = i >= 0 && i < static_cast<int>(menu.size()) ? menu[i] : "";
      EXPECT_EQ(file_row(r), file_line(want)) << "interior row " << r;
    }
  }

  // The first menu, ending with the rejected answer on interior row `answer_row`, has
  // scrolled up to make room for the menu drawn again below it.
  void expect_menu_under_rejected(const std::vector<std::string>& menu, std::string_view answer,
                                  int answer_row) {
    // The first prompt was on row 7, so an answer now on row 4 has moved up three rows. Choice 1
    // would then be on row -1 and is skipped, and choices 2 to 5 stand on rows 0 to 3. With the
    // answer on row 5 the window moved up two, and all five choices are still to be seen.
    for (int i = 0; i < 5; ++i) {
      const int r = answer_row - 5 + i;
      if (r >= 0) {
        EXPECT_EQ(file_row(r), file_line(menu[i])) << "first menu " << i;
      }
    }
    EXPECT_EQ(file_row(answer_row), file_line(answer));
    for (int r = answer_row + 1; r < 7; ++r) EXPECT_EQ(file_row(r), file_line("")) << "row " << r;
    // The menu drawn again fills the last six rows, 7 to 12, with its prompt on the bottom one.
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(file_row(7 + i), file_line(menu[i])) << "second menu " << i;
  }

  // "bit.dat" loaded with load choice 2, an applicant added, and then the file changed by
  // `change` as another program would; returns what the file then holds.
  std::string loaded_then_changed(void (*change)()) {
    write_file("bit.dat", applicant_lines());
    fresh();
    // The blank closes the message that the load succeeded, and 5 leaves the menu.
    h().type("2<Enter> 5<Enter>");
    EXPECT_TRUE(run_load());
    // Makes the base differ from the file that was loaded: three records against two. A save that
    // went through is told from one that did not by the third line.
    base_append(h().bases.applicants, kIvanov);
    change();
    return read_file("bit.dat");
  }

  // Runs `rewrite` on "bit.dat" and gives the file its times back, as `touch -r` or `cp -p`
  // would: the same size, the same modification time.
  static void rewritten_with_times_set_back(void (*rewrite)()) {
    struct stat st;
    // Read before the rewrite, since these are the times to be put back.
    ASSERT_EQ(::stat("bit.dat", &st), 0);
    // The clock the file system stamps with may not have moved on yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rewrite();
    // Access time first, then modification time, as utimensat expects. The change time cannot be
    // set this way: the system stamps it itself, so it still tells the file from the one that was
    // loaded.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, "bit.dat", times, 0), 0);
  }

  // Every fresh state starts with one applicant and one student.
  void fill_bases() {
    fill_bases_ = true;
    // The state made in SetUp was built with empty bases, so it is replaced at once.
    fresh();
  }

  // Read by fresh(), so a change takes effect with the next fresh state.
  bool fill_bases_ = false;
  test::Harness& h() { return *harness_; }
  const test::Harness& h() const { return *harness_; }
  FileLedger& ledger() { return *ledger_; }
  ApplicantList& list() { return *list_; }

  // Declared before the ledger and the list, so it is destroyed after them; both are made from its
  // bases.
  std::unique_ptr<test::Harness> harness_;
  std::unique_ptr<FileLedger> ledger_;   // of the harness's bases
  std::unique_ptr<ApplicantList> list_;  // of the harness's applicants
};

TEST_F(LoadSave, StartupLoadsBitDatAndSaysSo) {
  write_file("bit.dat", applicant_lines());
  base_append(h().bases.applicants, kPetrov);  // replaced, not added to
  ASSERT_TRUE(h().run([&] { startup_load(h().console, list(), ledger()); }));
  EXPECT_EQ(records(h().bases.applicants), (std::vector<ApplicantRecord>{kIvanov, kPetrov}));
  // Interior row 21, column 30 of the main window.
  EXPECT_EQ(h().text(22, 31, 16), "*База загружена*");
  // The attribute of the main window's own interior: the notice is written into that window and no
  // message window is opened, so no key is waited for.
  EXPECT_EQ(h().attr(22, 31), 0x1A);
  EXPECT_TRUE(h().term.tones().empty());
  EXPECT_EQ(h().console.window_count(), 1u);
}

TEST_F(LoadSave, StartupLoadsAnEmptyBitDat) {
  // An empty file is a base without records, not a missing one, and is reported as loaded.
  write_file("bit.dat", "");
  ASSERT_TRUE(h().run([&] { startup_load(h().console, list(), ledger()); }));
  EXPECT_TRUE(h().bases.applicants.empty());
  EXPECT_EQ(h().text(22, 31, 16), "*База загружена*");
}

TEST_F(LoadSave, StartupWithoutBitDatShowsTheErrorWindowForTheTone) {
  base_append(h().bases.applicants, kIvanov);
  // A bit.dat in a directory below must not be found; only the current one counts.
  ASSERT_EQ(::mkdir("elsewhere", 0755), 0);
  write_file("elsewhere/bit.dat", applicant_lines());
  const Screen before = h().console.screen();
  ASSERT_TRUE(h().run([&] { startup_load(h().console, list(), ledger()); }));
  // The record added above is gone: a start-up load that finds no file still empties the base.
  EXPECT_TRUE(h().bases.applicants.empty());
  EXPECT_EQ(h().term.tones(), std::vector<Tone>{kErrorTone});
  // No key was waited for; what was shown during the tone is the window.
  ASSERT_EQ(h().term.screens().size(), 1u);
  // The window has closed by the time startup_load returns, so it is read from the screen kept at
  // the tone, cell by cell.
  const Screen& shown = h().term.screens().back();
  EXPECT_EQ(test::utf8(std::string(1, static_cast<char>(shown.at(6, 18).ch))), "┌");
  std::string title, text;
  // Six title letters from column 35. The 17 characters of the message are centred in 38, with 10
  // blanks before them, so they start at column 19 + 10 = 29, on interior row 2.
  for (int c = 35; c < 41; ++c) title += static_cast<char>(shown.at(6, c).ch);
  for (int c = 29; c < 46; ++c) text += static_cast<char>(shown.at(9, c).ch);
  EXPECT_EQ(test::utf8(title), "ОШИБКА");
  EXPECT_EQ(test::utf8(text), "Нет базы на диске");
  EXPECT_EQ(shown.at(9, 29).attr, 0x4A);
  EXPECT_EQ(shown.at(6, 18).attr, 0x4F);
  // Gone again afterwards.
  EXPECT_EQ(h().console.screen(), before);
  EXPECT_EQ(h().console.window_count(), 1u);
}

TEST_F(LoadSave, StartupWithADirectoryForBitDatShowsTheErrorWindow) {
  // A directory is treated like a missing file: the error window is shown and the start-up goes
  // on, unlike the cases in the next test.
  ASSERT_EQ(::mkdir("bit.dat", 0755), 0);
  ASSERT_TRUE(h().run([&] { startup_load(h().console, list(), ledger()); }));
  EXPECT_EQ(h().term.tones(), std::vector<Tone>{kErrorTone});
}

// Going on would offer a save over what was never read; a pipe or a terminal would hang.
TEST_F(LoadSave, ABitDatThatIsNoRegularFileOrCannotBeReadEndsTheProgramWithTheReason) {
  using Op = test::FaultyFileLayer::Op;
  struct Case {
    const char* name;
    int (*make)();  // makes "bit.dat"; nullptr: a good file the layer refuses to open
    std::string detail;
    Op op = Op::kNone;
  };
  const Case cases[] = {
      {"pipe", [] { return ::mkfifo("bit.dat", 0644); }, "file bit.dat: not a regular file"},
      {"device", [] { return ::symlink("/dev/null", "bit.dat"); },
       "file bit.dat: not a regular file"},
      {"unreadable", nullptr, "file bit.dat: Permission denied", Op::kOpenRead},
      {"link loop", [] { return ::symlink("bit.dat", "bit.dat"); },
       "file bit.dat: Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case makes bit.dat anew, and mkfifo and symlink fail if the name is still taken.
    std::filesystem::remove_all("bit.dat");
    if (c.make) {
      ASSERT_EQ(c.make(), 0);
    } else {
      write_file("bit.dat", applicant_lines());
    }
    // Only the unreadable case names an operation to fail; with kNone the error number is not used
    // and the reason comes from the file itself.
    test::FaultyFileLayer layer(c.op, EACCES);
    fresh();
    try {
      // Called without run(), so that the error is caught here and its number and detail can be
      // looked at.
      startup_load(h().console, list(), ledger(), layer);
      ADD_FAILURE() << "the start-up load went on";
    } catch (const FatalError& e) {
      // One number covers all these cases; only the detail tells them apart.
      EXPECT_EQ(e.number(), 1027);
      EXPECT_EQ(test::utf8(e.detail()), c.detail);
    }
    EXPECT_TRUE(h().term.tones().empty());
  }
}

TEST_F(LoadSave, AMalformedBitDatAtStartupEndsTheProgram) {
  struct Case {
    const char* name;
    std::string bytes;
    int number;
    std::string detail;  // UTF-8
  };
  const Case cases[] = {
      {"student line", applicant_lines() + student_lines(), 1107,
       "file bit.dat, line 3, column 1: expected the name абитурьент"},
      {"bad integer", cp("абитурьент(1,фио(\"a\",\"b\",\"c\"),\"d\",+2,оцен(3,4,5))"), 1101,
       "file bit.dat, line 1, column 35: expected an integer in -32768..32767"},
      {"text left open", cp("абитурьент(1,фио(\"a"), 1103,
       "file bit.dat, line 1, column 20: expected the closing double quote"},
      {"line too long", std::string(43800, 'x'), 1003,
       "file bit.dat, line 1: longer than 43799 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("bit.dat", c.bytes);
    try {
      startup_load(h().console, list(), ledger());
      ADD_FAILURE() << "the start-up load went on";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(test::utf8(e.detail()), c.detail);
    }
  }
  // An exit status keeps only the low eight bits: 1107 = 4 * 256 + 83.
  EXPECT_EQ(1107 % 256, 83);  // the exit status the top level gives it
}

TEST_F(LoadSave, TheLoadMenuOpensWithItsToneAndChoices) {
  EXPECT_FALSE(run_load());
  EXPECT_EQ(h().term.tones(), std::vector<Tone>{kMenuTone});
  // The frame is 60 columns wide from column 10, and the title has 8 letters: 10 + 1 + 51 / 2 =
  // 36.
  EXPECT_EQ(h().text(5, 36, 8), "Загрузка");
  EXPECT_EQ(h().attr(5, 10), 0x78);
  EXPECT_EQ(h().attr(kFileTop, kFileLeft), 0x3E);
  expect_only_menu(kLoadMenu);
  EXPECT_TRUE(load("5<Enter>"));
  EXPECT_EQ(h().console.window_count(), 1u);
}

TEST_F(LoadSave, MenuAnswersOutOfRangeRedrawInABlankWindowAndOthersBelow) {
  // Numbers just outside 1 to 5, and a negative one. The save menu asks again as well, although it
  // ends after one accepted choice.
  for (const char* answer : {"0", "6", "-1"}) {
    SCOPED_TRACE(answer);
    EXPECT_FALSE(load(std::string(answer) + "<Enter>"));
    expect_only_menu(kLoadMenu);
    EXPECT_FALSE(save(std::string(answer) + "<Enter>"));
    expect_only_menu(kSaveMenu);
  }
  // Not a number: the menu is written again under the answer, and the window scrolls. An
  // accepted line ends with a line break, Esc leaves the cursor where it was.
  EXPECT_FALSE(load("abc<Enter>"));
  expect_menu_under_rejected(kLoadMenu, "  =>abc", 4);
  EXPECT_FALSE(save("x<Enter>"));
  expect_menu_under_rejected(kSaveMenu, "  =>x", 4);
  EXPECT_FALSE(save("y<Esc>"));
  expect_menu_under_rejected(kSaveMenu, "  =>y", 5);
  EXPECT_TRUE(load("0<Enter>abc<Enter>5<Enter>"));
  EXPECT_TRUE(save("6<Enter>x<Enter>5<Enter>"));
  // No refused answer and no exit may leave a file behind.
  EXPECT_TRUE(names().empty());
}

TEST_F(LoadSave, LoadingTwiceGivesTheRecordsOnce) {
  write_file("bit.dat", applicant_lines());
  write_file("bstud.dat", student_lines());
  EXPECT_FALSE(load("2<Enter>"));
  EXPECT_EQ(message_row(2), padded("          ОПЕРАЦИЯ ВЫПОЛНЕНА", kMessageWidth));
  // The added blank closes the message, and the run then stops at the load menu.
  EXPECT_FALSE(load("2<Enter> "));
  expect_only_menu(kLoadMenu);  // the load window stays open, cleared
  ASSERT_TRUE(load("2<Enter> 2<Enter> 4<Enter> 4<Enter> 5<Enter>"));
  // The second load replaced the records of the first; had it added to them, each would be here
  // twice.
  EXPECT_EQ(records(h().bases.applicants), (std::vector<ApplicantRecord>{kIvanov, kPetrov}));
  EXPECT_EQ(records(h().bases.students), std::vector<StudentRecord>{kStudent});
  EXPECT_EQ(h().term.tones(), std::vector<Tone>{kMenuTone});
}

TEST_F(LoadSave, LoadsANamedFileTypedRightAfterTheColon) {
  // The name is typed in CP866 but the file system holds it in UTF-8, so the file is made under
  // the converted name.
  write_file(cp866::text_to_utf8(cp("данные.dat")), student_lines());
  EXPECT_FALSE(load("3<Enter>данные.dat"));
  // Without Enter the run stops at the prompt. This one has no blank after its colon, while the
  // save menu's has.
  EXPECT_EQ(file_row(2), file_line("  Введите имя файла :данные.dat"));
  EXPECT_FALSE(load("3<Enter>данные.dat<Enter>"));
  EXPECT_EQ(message_row(2), padded("          ОПЕРАЦИЯ ВЫПОЛНЕНА", kMessageWidth));
  EXPECT_EQ(records(h().bases.students), std::vector<StudentRecord>{kStudent});
}

TEST_F(LoadSave, AMissingFileOrEscEmptiesTheBaseAndSaysTheFileIsMissing) {
  write_file("bit.dat", applicant_lines());
  fill_bases();
  struct Case {
    const char* name;
    std::string keys;
    bool students;
  };
  // Esc gives up the name although bit.dat exists, and a name typed with a blank at its end is not
  // trimmed, so it names a file that is not there.
  const Case cases[] = {
      {"named file missing", "1<Enter>нет.dat<Enter>", false},
      {"Esc at the prompt", "1<Enter>bit.dat<Esc>", false},
      {"name with a blank added", "1<Enter>bit.dat <Enter>", false},
      {"empty name", "3<Enter><Enter>", true},
      {"default student file missing", "4<Enter>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(load(c.keys));
    EXPECT_EQ(message_row(2), padded("       Данного файла нет на диске", kMessageWidth));
    EXPECT_EQ(h().term.tones().back(), kErrorTone);
    // Just the base that was to be loaded is emptied, though nothing was read; the other keeps its
    // record.
    EXPECT_EQ(h().bases.applicants.empty(), !c.students);
    EXPECT_EQ(h().bases.students.empty(), c.students);
    EXPECT_FALSE(load(c.keys + " "));
    expect_only_menu(kLoadMenu);
  }
}

TEST_F(LoadSave, AFaultyFileShowsWhereAndLeavesTheBaseEmpty) {
  const std::string good = cp("абитурьент(1,фио(\"a\",\"b\",\"c\"),\"d\",2,оцен(3,4,5))\r\n");
  using Op = test::FaultyFileLayer::Op;
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    std::string keys;
    bool students;                  // the base being loaded
    std::vector<std::string> rows;  // UTF-8, interior rows 0 to 2
    Op op = Op::kNone;
  };
  const Case cases[] = {
      {"bad integer on line 2",
       "bit.dat",
       good + cp("абитурьент(+1,"),
       "2<Enter>",
       false,
       {"Ошибка 1101 в строке 2", "Файл: bit.dat", "Ожидалось: целое число"}},
      {"a student file for the main base",
       "bstud.dat",
       student_lines(),
       "1<Enter>bstud.dat<Enter>",
       false,
       {"Ошибка 1107 в строке 1", "Файл: bstud.dat", "Ожидалось: имя абитурьент"}},
      {"an applicant file for BSTUD",
       "файл.dat",
       good,
       "3<Enter>файл.dat<Enter>",
       true,
       {"Ошибка 1107 в строке 1", "Файл: файл.dat", "Ожидалось: имя студент"}},
      {"line too long",
       "bstud.dat",
       student_lines() + std::string(50000, '"'),
       "4<Enter>",
       true,
       {"Ошибка 1003 в строке 2", "Файл: bstud.dat", "Строка длиннее 43799 байт"}},
      {"read fails",
       "bstud.dat",
       student_lines(),
       "4<Enter>",
       true,
       {"Ошибка 2002 в строке 1", "Файл: bstud.dat", "Input/output error"},
       Op::kRead},
  };
  fill_bases();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(cp866::text_to_utf8(cp(c.file)), c.bytes);
    test::FaultyFileLayer layer(c.op, EIO);
    EXPECT_FALSE(load(c.keys, &layer));
    EXPECT_EQ(h().text(6, 35, 6), "ОШИБКА");
    EXPECT_EQ(h().attr(kMessageTop, kMessageLeft), 0x4A);
    EXPECT_EQ(h().attr(6, 18), 0x4F);
    // The three rows give the error number with its line, the file, and what was expected or the
    // system's own reason.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(message_row(r), centred(c.rows[r])) << "row " << r;
    EXPECT_EQ(message_row(4), padded("        Нажмите на любую клавишу", kMessageWidth));
    EXPECT_EQ(h().term.tones(), (std::vector<Tone>{kMenuTone, kErrorTone}));
    // Left empty, though the lines before the fault were read; the other base is untouched.
    EXPECT_EQ(h().bases.applicants.empty(), !c.students);
    EXPECT_EQ(h().bases.students.empty(), c.students);
    // The load menu goes on.
    test::FaultyFileLayer again(c.op, EIO);
    EXPECT_FALSE(load(c.keys + " ", &again));
    expect_only_menu(kLoadMenu);
  }
}

// At start-up the same kinds of file end the program; from the menu they are shown in a window and
// the menu goes on. No line is named, as nothing was read.
TEST_F(LoadSave, WhatIsNoRegularFileOrMayNotBeReadIsRefusedWithTheReason) {
  using Op = test::FaultyFileLayer::Op;
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The field holds only about a hundred bytes, so the name is relative to the test's directory.
  std::strcpy(address.sun_path, "sock");
  // Binding is what makes the entry "sock" in the directory.
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  write_file("bit.dat", applicant_lines());
  struct Case {
    const char* name;
    std::string keys;
    bool students;                  // the base being loaded
    std::vector<std::string> rows;  // UTF-8, interior rows 0 to 2
    Op op = Op::kNone;
  };
  const Case cases[] = {
      {"a pipe",
       "1<Enter>pipe<Enter>",
       false,
       {"Ошибка 1027", "Файл: pipe", "Не является обычным файлом"}},
      {"a device",
       "1<Enter>/dev/zero<Enter>",
       false,
       {"Ошибка 1027", "Файл: /dev/zero", "Не является обычным файлом"}},
      {"a socket",
       "3<Enter>sock<Enter>",
       true,
       {"Ошибка 1027", "Файл: sock", "Не является обычным файлом"}},
      {"unreadable",
       "2<Enter>",
       false,
       {"Ошибка 1027", "Файл: bit.dat", "Permission denied"},
       Op::kOpenRead},
  };
  fill_bases();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FaultyFileLayer layer(c.op, EACCES);
    EXPECT_FALSE(load(c.keys, &layer));
    for (int r = 0; r < 3; ++r) EXPECT_EQ(message_row(r), centred(c.rows[r])) << "row " << r;
    EXPECT_EQ(h().term.tones().back(), kErrorTone);
    // The base is emptied on a refusal too, as for a missing file.
    EXPECT_EQ(h().bases.applicants.empty(), !c.students);
    EXPECT_EQ(h().bases.students.empty(), c.students);
    test::FaultyFileLayer again(c.op, EACCES);
    EXPECT_FALSE(load(c.keys + " ", &again));
    expect_only_menu(kLoadMenu);
  }
  ::close(sock);
}

// A second program in the same directory saved the file after this one loaded it: the save
// asks before it puts this base in its place.
TEST_F(LoadSave, ASaveOverAFileChangedByAnotherProgramAsksFirst) {
  struct Case {
    const char* name;
    void (*change)();
  };
  // What the file holds does not decide the matter: replaced by the same bytes or merely touched,
  // it still reads as it did at the load. In the last two cases the size and the modification time
  // match as well, so a check of those two alone would let the save through.
  const Case cases[] = {
      {"written again", [] { write_file("bit.dat", student_lines() + student_lines()); }},
      {"replaced by the same bytes",
       [] {
         write_file("copy", applicant_lines());
         ASSERT_EQ(::rename("copy", "bit.dat"), 0);
       }},
      {"touched",
       [] {
         // UTIME_OMIT leaves the access time as it is; only the modification time is set, to a
         // moment in the past.
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
         ASSERT_EQ(::utimensat(AT_FDCWD, "bit.dat", times, 0), 0);
       }},
      {"rewritten in place, its times set back",
       [] {
         rewritten_with_times_set_back([] {
           const int fd = ::open("bit.dat", O_WRONLY);
           ASSERT_GE(fd, 0);
           // One byte written over the first, without truncating, so the size stays the same.
           ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
           ::close(fd);
         });
       }},
      {"removed and copied anew, its times set back",
       [] {
         rewritten_with_times_set_back([] {
           const std::string bytes = read_file("bit.dat");
           ASSERT_EQ(::unlink("bit.dat"), 0);
           write_file("bit.dat", bytes);
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loaded_then_changed(c.change);
    h().type("2<Enter>x<F2>");  // neither yes nor no: the question stays
    EXPECT_FALSE(run_save());
    EXPECT_EQ(h().text(6, 35, 6), "Вопрос");
    EXPECT_EQ(h().attr(kMessageTop, kMessageLeft), 0x2B);
    EXPECT_EQ(h().attr(6, 18), 0x78);
    EXPECT_EQ(message_row(0), centred("Файл bit.dat"));
    EXPECT_EQ(message_row(1), centred("изменен другой программой."));
    EXPECT_EQ(message_row(2), centred("Записать базу поверх него?"));
    EXPECT_EQ(message_row(4), padded("             [Д]а/[Н]ет", kMessageWidth));

    // No: the file and the base stay as they are, and the save window is gone.
    const std::string theirs = loaded_then_changed(c.change);
    // F2 is an extended key, and none of what it sends is taken as an answer.
    h().type("2<Enter>x<F2>Н");
    ASSERT_TRUE(run_save());
    EXPECT_EQ(h().console.window_count(), 1u);
    EXPECT_EQ(read_file("bit.dat"), theirs);
    // The record added after the load is still there, so the operator can save under another name.
    EXPECT_EQ(records(h().bases.applicants),
              (std::vector<ApplicantRecord>{kIvanov, kPetrov, kIvanov}));

    // Yes: saved as usual; the file is then this program's, and the next save asks nothing.
    loaded_then_changed(c.change);
    // The blank closes the message that the save succeeded.
    h().type("2<Enter>д ");
    ASSERT_TRUE(run_save());
    // On the same state, so the ledger still knows the save just made. Had the question come
    // again, the blank would not have answered it and run_save() would return false.
    h().type("2<Enter> ");
    ASSERT_TRUE(run_save());
    EXPECT_EQ(h().term.pending_keys(), 0u);
    EXPECT_EQ(read_file("bit.dat"), applicant_lines() + ivanov_line());
  }
}

// Where this run found no file, one there at the save was made by another program; one this
// run had that is gone was removed by another. Either way the operator decides.
TEST_F(LoadSave, AFileMadeWhereThisRunFoundNoneOrOneRemovedSinceIsChangedByAnotherProgram) {
  enum class Look { kStartUpFoundNone, kLoadFoundNone, kLoaded };
  struct Case {
    const char* name;
    Look look;         // what this run saw of bit.dat
    void (*change)();  // what another program did then
  };
  const Case cases[] = {
      {"none at the start, one made since", Look::kStartUpFoundNone,
       [] { write_file("bit.dat", student_lines()); }},
      {"none at a load, one made since", Look::kLoadFoundNone,
       [] { write_file("bit.dat", student_lines()); }},
      {"loaded, then removed", Look::kLoaded, [] { ASSERT_EQ(::unlink("bit.dat"), 0); }},
  };
  const auto prepare = [&](const Case& c) {
    // May find nothing to remove, which is fine here.
    std::remove("bit.dat");
    fresh();
    if (c.look == Look::kStartUpFoundNone) {
      // The start-up closes its error window by itself, so no key is typed for it.
      ASSERT_TRUE(h().run([&] { startup_load(h().console, list(), ledger()); }));
    } else {
      if (c.look == Look::kLoaded) write_file("bit.dat", applicant_lines());
      // The same keys serve both looks: the blank closes either the message of success or the one
      // that the file is missing.
      h().type("2<Enter> 5<Enter>");
      ASSERT_TRUE(run_load());
    }
    base_append(h().bases.applicants, kIvanov);
    c.change();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The question, the same as for a file written again.
    prepare(c);
    h().type("2<Enter>x");
    EXPECT_FALSE(run_save());
    EXPECT_EQ(h().text(6, 35, 6), "Вопрос");
    EXPECT_EQ(message_row(0), centred("Файл bit.dat"));
    EXPECT_EQ(message_row(1), centred("изменен другой программой."));
    // The blank after Д is for the message that follows the save; a no opens no further window.
    for (const char* answer : {"Н", "Д "}) {
      SCOPED_TRACE(answer);
      prepare(c);
      // Looked up after the other program's change, so it is false where that change was to remove
      // the file. A no must then not bring the file back.
      const bool existed = exists("bit.dat");
      const std::string theirs = existed ? read_file("bit.dat") : "";
      h().type(std::string("2<Enter>") + answer);
      ASSERT_TRUE(run_save());
      EXPECT_EQ(h().term.pending_keys(), 0u);
      if (std::string_view(answer).starts_with("Д")) {
        // Only a load that found the file left two records in the base. In the other cases the
        // failed look emptied it, and just the one added since is written.
        EXPECT_EQ(read_file("bit.dat"), (c.look == Look::kLoaded ? applicant_lines() : "") +
                                            format_record_line(kIvanov) + "\r\n");
      } else if (existed) {
        EXPECT_EQ(read_file("bit.dat"), theirs);
      } else {
        EXPECT_FALSE(exists("bit.dat"));
      }
    }
  }
}

TEST_F(LoadSave, TheQuestionTakesДOrНInEitherCaseAndEscForNo) {
  struct Case {
    const char* answer;
    bool replaced;
  };
  for (const Case& c : {Case{"Д", true}, Case{"д", true}, Case{"н", false}, Case{"Н", false},
                        Case{"<Esc>", false}}) {
    SCOPED_TRACE(c.answer);
    const std::string theirs = loaded_then_changed([] { write_file("bit.dat", student_lines()); });
    h().type(std::string("2<Enter>") + c.answer + "<Enter>");
    ASSERT_TRUE(run_save());
    EXPECT_EQ(read_file("bit.dat"), c.replaced ? applicant_lines() + ivanov_line() : theirs);
    // "ОПЕРАЦИЯ ВЫПОЛНЕНА" takes the Enter; after a no nothing does.
    EXPECT_EQ(h().term.pending_keys(), c.replaced ? 0u : 1u);
  }
}

TEST_F(LoadSave, ASaveOverAFileThisRunNeverReadAsksNothing) {
  write_file("bit.dat", applicant_lines());
  write_file("other.dat", "someone else's\r\n");
  fill_bases();
  // The ledger has now seen bit.dat, but that says nothing about other.dat, which is overwritten
  // without a question.
  h().type("2<Enter> 5<Enter>");
  ASSERT_TRUE(run_load());
  h().type("1<Enter>other.dat<Enter> ");
  ASSERT_TRUE(run_save());
  // The two records loaded from bit.dat, not the single one the state began with.
  EXPECT_EQ(read_file("other.dat"), applicant_lines());
}

TEST_F(LoadSave, ASavedBaseIsTheWholeFile) {
  fill_bases();
  base_append(h().bases.applicants, kPetrov);
  // Longer than what the save writes, so any of it left at the end would show. This state has not
  // read the file, and no question is asked.
  write_file("bit.dat", "a much longer previous content than the new one\r\n");
  // Typed into the current state, because save() would start a fresh one and lose the record added
  // above.
  h().type("2<Enter>");
  EXPECT_FALSE(run_save());
  EXPECT_EQ(message_row(2), padded("          ОПЕРАЦИЯ ВЫПОЛНЕНА", kMessageWidth));
  EXPECT_EQ(read_file("bit.dat"), applicant_lines());
  // One choice, and the save window is gone.
  ASSERT_TRUE(save("4<Enter> "));
  EXPECT_EQ(read_file("bstud.dat"), student_lines());
  EXPECT_EQ(h().console.window_count(), 1u);
  EXPECT_EQ(h().term.tones(), std::vector<Tone>{kMenuTone});
  // Saving an empty base empties the file; saving twice gives the same file.
  fill_bases_ = false;
  ASSERT_TRUE(save("2<Enter> "));
  EXPECT_EQ(read_file("bit.dat"), "");
  ASSERT_TRUE(save("4<Enter> "));
  ASSERT_TRUE(save("4<Enter> "));
  EXPECT_EQ(read_file("bstud.dat"), "");
}

TEST_F(LoadSave, SavesUnderTheNameTypedAfterTheColonAndBlank) {
  fill_bases();
  EXPECT_FALSE(save("1<Enter>данные.dat"));
  EXPECT_EQ(file_row(2), file_line("  Введите имя файла : данные.dat"));
  ASSERT_TRUE(save("1<Enter>данные.dat<Enter> "));
  EXPECT_EQ(read_file("данные.dat"),
            cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n"));
  // The saved file is the only one: nothing used on the way to it is left beside it.
  EXPECT_EQ(names(), std::vector<std::string>{"данные.dat"});
}

TEST_F(LoadSave, ChoiceFiveAndEscWriteNothing) {
  fill_bases();
  ASSERT_TRUE(save("5<Enter>"));
  // Esc at the name is not a quiet way out: the error window opens, but without a detail line, as
  // row 0 shows. Once it is closed the save menu ends and no file has been made.
  EXPECT_FALSE(save("3<Enter>x.dat<Esc>"));
  EXPECT_EQ(message_row(2), padded("                ОШИБКА", kMessageWidth));
  EXPECT_EQ(message_row(0), padded("", kMessageWidth));
  EXPECT_EQ(h().term.tones().back(), kErrorTone);
  ASSERT_TRUE(save("3<Enter>x.dat<Esc> "));
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(h().console.window_count(), 1u);
}

TEST_F(LoadSave, AFailedSaveIsReportedAndTheProgramGoesOn) {
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  // Where the device cannot be made, the full disk case below gets no keys and is skipped.
  const bool have_full = make_device("full", 7);
  using Op = test::FaultyFileLayer::Op;
  struct Case {
    const char* name;
    std::string keys;
    std::string detail;  // UTF-8, the line over "ОШИБКА"
    Op op = Op::kNone;
    int os_error = 0;
  };
  // Failures on the way to opening the file carry 1027, those while writing or flushing it 2001.
  // The system's own text follows the number.
  const std::vector<Case> cases = {
      {"empty name", "1<Enter><Enter>", "Ошибка 1027: No such file or directory"},
      {"a directory", "3<Enter>sub<Enter>", "Ошибка 1027: Is a directory"},
      {"missing directory", "1<Enter>нет/bit.dat<Enter>", "Ошибка 1027: No such file or directory"},
      {"read-only file", "2<Enter>", "Ошибка 1027: Permission denied", Op::kProbeWrite, EACCES},
      {"flush fails", "4<Enter>", "Ошибка 2001: Input/output error", Op::kSync, EIO},
      {"over the file-size limit", "2<Enter>", "Ошибка 2001: File too large", Op::kWrite, EFBIG},
      {"full disk", have_full ? "1<Enter>full<Enter>" : "", "Ошибка 2001: No space left on device"},
  };
  fill_bases();
  // Contents that no save would write, so the checks below can tell an old file kept whole from
  // one partly or fully replaced.
  write_file("bit.dat", "old applicants\r\n");
  write_file("bstud.dat", "old students\r\n");
  for (const auto& c : cases) {
    if (c.keys.empty()) continue;  // no private device here
    SCOPED_TRACE(c.name);
    test::FaultyFileLayer layer(c.op, c.os_error);
    EXPECT_FALSE(save(c.keys, &layer));
    EXPECT_EQ(message_row(0), centred(c.detail));
    EXPECT_EQ(message_row(2), padded("                ОШИБКА", kMessageWidth));
    EXPECT_EQ(h().term.tones().back(), kErrorTone);
    test::FaultyFileLayer again(c.op, c.os_error);
    // A failed save ends the save menu just as a good one does, once its window is closed.
    ASSERT_TRUE(save(c.keys + " ", &again));
    EXPECT_EQ(h().console.window_count(), 1u);
    EXPECT_EQ(records(h().bases.applicants), std::vector<ApplicantRecord>{kIvanov});
    EXPECT_EQ(records(h().bases.students), std::vector<StudentRecord>{kStudent});
    // Holds even where writing or flushing failed half way: the old file stays until the new one
    // is complete.
    EXPECT_EQ(read_file("bit.dat"), "old applicants\r\n");
    EXPECT_EQ(read_file("bstud.dat"), "old students\r\n");
  }
  std::vector<std::string> expected_names = {"bit.dat", "bstud.dat", "sub"};
  // Index 2 keeps the list in alphabetical order, between bstud.dat and sub. The comparison also
  // shows that the failed saves left no stray files.
  if (have_full) expected_names.insert(expected_names.begin() + 2, "full");
  EXPECT_EQ(names(), expected_names);
}

}  // namespace
}  // namespace applicants
