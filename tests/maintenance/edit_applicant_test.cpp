// The edit of one applicant, reached through the correction menu with scripted keys.

#include "maintenance/edit_applicant.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "maintenance/correction_menu.hpp"
#include "maintenance/maintenance_session.hpp"
#include "support/harness.hpp"
#include "text/cp866.hpp"

namespace applicants {

namespace {

using namespace applicants::literals;
using test::applicant;
using test::operator""_f;
using test::cp;
using test::Harness;
using test::interior;
using test::kIvanov;
using test::kOrlova;
using test::kPetrov;
using test::line;
using test::padded;
using test::records;

// The correction menu, from which the edit is reached.
struct Session : test::MaintenanceSession {
  // Fixes correction_menu as the command, so each script starts at that menu and its first
  // "1<Enter>" is what opens the edit.
  explicit Session(const std::vector<ApplicantRecord>& base)
      : MaintenanceSession(correction_menu, base) {}
  // Looks through every screen the terminal recorded, not just the last one: a script that ends by
  // leaving the menu has already closed the reminder when run() returns. Row 6 is where that
  // window carries its title.
  bool reminder_shown() const {
    for (const Screen& s : h.term.screens()) {
      if (s.row_utf8(6).find("Предупреждение") != std::string::npos) return true;
    }
    return false;
  }
};

// The keys of the eight answers, each ended with Enter.
std::string answer_keys(const std::vector<std::string>& answers) {
  // An empty answer becomes a bare <Enter>. A list shorter than eight leaves the edit waiting at
  // the next prompt: {"", "12"} gives "<Enter>12<Enter>" and stops at the third.
  std::string keys;
  for (const auto& a : answers) keys += a + "<Enter>";
  return keys;
}
// One bare Enter for each prompt in turn: surname, first name, patronymic, sex, sheet number and
// the three marks.
const std::vector<std::string> kAllEmpty(8, "");

// Calls the two keep functions directly, without a screen. Both take an answer of zero length as
// "keep the old value", but they part on a single space: it is a new value for a text and an error
// for a number.
TEST(KeepRules, EmptyAnswerKeepsTheOldValue) {
  struct TextCase {
    const char* answer;
    const char* expected;
  };
  // Texts are not trimmed: " новое " keeps both its spaces, and " " replaces the old text instead
  // of keeping it.
  for (const TextCase& c : {TextCase{"", "старое"}, TextCase{" ", " "}, TextCase{"новое", "новое"},
                            TextCase{" новое ", " новое "}}) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(keep_text(cp(c.answer), cp("старое")), cp(c.expected));
  }

  struct NumberCase {
    const char* answer;
    std::optional<std::int16_t> expected;
  };
  // Outer spaces are dropped and leading zeros ignored, so " -3 " gives -3 and "007" gives 7. The
  // ends of the 16-bit range pass and 32768, one past it, gives nullopt, as do a plus sign,
  // trailing letters and a space inside the number.
  const NumberCase numbers[] = {
      {"", 5},
      {"7", 7},
      {" -3 ", -3},
      {"-32768", -32768},
      {"32767", 32767},
      {"007", 7},
      {"32768", std::nullopt},
      {"12a", std::nullopt},
      {"+1", std::nullopt},
      {" ", std::nullopt},
      {"- 5", std::nullopt},
      {"1 2", std::nullopt},
  };
  // The old value 5 is expected for the empty answer alone, so an answer that wrongly fell back to
  // the old value would show up in the other rows.
  for (const NumberCase& c : numbers) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(keep_number(c.answer, 5), c.expected);
  }
}

TEST(EditApplicant, OpensOverTheCorrectionWindowWithTheSelectionDialogue) {
  Session s({kIvanov});
  // The script stops after choosing the edit, so run() returns false with the selection dialogue
  // still waiting for its answer.
  EXPECT_FALSE(s.run("1<Enter>"));
  const Harness& h = s.h;
  // The main window, the correction menu and the edit window, in order of opening.
  EXPECT_EQ(h.console.window_count(), 3u);
  EXPECT_EQ(h.text(0, 32, 16), "Изменение данных");
  EXPECT_EQ(h.attr(0, 0), 0x30);
  EXPECT_EQ(h.attr(12, 40), 0x1A);
  // The correction menu beneath has its first choice in interior row 9, so blank rows down to 9
  // also show that the edit window covers it.
  for (int r = 0; r < 10; ++r) EXPECT_EQ(interior(h, r), line("")) << "interior row " << r;
  EXPECT_EQ(interior(h, 10), line("                      1 - известен номер абитурьента"));
  EXPECT_EQ(interior(h, 11), line("                      2 - известна  фамилия"));
  EXPECT_EQ(interior(h, 12), line("                      =>"));
  // Screen positions count the frame: interior row 12 is screen row 13, and the column after "=>",
  // interior 24, is screen column 25.
  EXPECT_EQ(h.term.cursors().back(), (Position{13, 25}));
  // Only the correction menu's tone: the edit has none.
  EXPECT_EQ(h.term.tones().size(), 1u);
}

TEST(EditApplicant, ShowsTheCurrentValuesAndAsksForNewOnes) {
  Session s({kIvanov});
  // The first 1 picks the edit in the correction menu, the second picks the search by number, and
  // 7 is the number looked for.
  EXPECT_FALSE(s.run("1<Enter>1<Enter>7<Enter>"));
  const std::vector<std::string> expected = {
      "",
      "  Порядковый номер абитурьента : 7",
      "  Фамилия                      : Иванов",
      "  Имя                          : Иван",
      "  Отчество                     : Иванович",
      "  Пол                          : м",
      "  Номер экзаменационного листа : 345",
      "",
      "  Оценки за экзамены  -",
      "",
      "  За первый:  5     За второй:  4     За третий:  3",
      "",
      "",
      "  Введите фамилию                     : ",
  };
  // All 23 interior rows are compared, so rows past the list must be blank. That catches leftovers
  // of the selection dialogue, which had its second choice and its prompt in rows 11 and 12.
  for (int r = 0; r < 23; ++r) {
    const std::string want = r < static_cast<int>(expected.size()) ? expected[r] : "";
    EXPECT_EQ(interior(s.h, r), line(want)) << "interior row " << r;
  }
  EXPECT_EQ(s.h.term.cursors().back(), (Position{14, 41}));
}

TEST(EditApplicant, PromptsFollowOneAnotherWithoutBlankLines) {
  Session s({kIvanov});
  // Stopped at the third mark, before its Enter.
  EXPECT_FALSE(s.run("1<Enter>1<Enter>7<Enter>" +
                     answer_keys({"Сидоров", "Семён", "Семёнович", "м", "12", "5", "4"}) + "3"));
  const std::vector<std::string> expected = {
      "  Введите фамилию                     : Сидоров",
      "  Введите имя                         : Семён",
      "  Введите отчество                    : Семёнович",
      "  Введите пол                         : м",
      "  Введите номер экзаменационного листа: 12",
      "  Введите оценки за экзамены  -",
      "  За первый                           : 5",
      "  За второй                           : 4",
      "  За третий                           : 3",
  };
  // Nine lines from interior row 13 end at row 21, because the heading of the marks takes row 18
  // for itself. Row 22 must stay blank, so the prompts fit without scrolling the window.
  for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
    EXPECT_EQ(interior(s.h, 13 + i), line(expected[i])) << "interior row " << 13 + i;
  }
  EXPECT_EQ(interior(s.h, 22), line(""));
  // Nothing is written to the base while an answer is still open, even with seven new values
  // already given.
  EXPECT_EQ(records(s.h.bases.applicants), std::vector<ApplicantRecord>{kIvanov});
}

TEST(EditApplicant, AnswersReplaceOrKeepEachFieldAndTheApplicantMovesLast) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    ApplicantRecord expected;
  };
  // The number is not among the eight answers, so each expected record keeps 7. Answers follow the
  // prompt order, which makes the seventh one the second mark.
  const Case cases[] = {
      {"every answer empty", kAllEmpty, kIvanov},
      {"only the second mark",
       {"", "", "", "", "", "", "5", ""},
       applicant("number"_f = 7, "surname"_f = "Иванов", "first_name"_f = "Иван",
                 "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 345, "mark1"_f = 5,
                 "mark2"_f = 5, "mark3"_f = 3)},
      {"every field new",
       {"Сидоров", "Семён", "Семёнович", "ж", "-12", "-3", "32767", "-32768"},
       applicant("number"_f = 7, "surname"_f = "Сидоров", "first_name"_f = "Семён",
                 "patronymic"_f = "Семёнович", "sex"_f = "ж", "sheet_number"_f = -12,
                 "mark1"_f = -3, "mark2"_f = 32767, "mark3"_f = -32768)},
      {"a single space as sex",
       {"", "", "", " ", "", "", "", ""},
       applicant("number"_f = 7, "surname"_f = "Иванов", "first_name"_f = "Иван",
                 "patronymic"_f = "Иванович", "sex"_f = " ", "sheet_number"_f = 345, "mark1"_f = 5,
                 "mark2"_f = 4, "mark3"_f = 3)},
      {"spaces around numbers",
       {"", "", "", "", " 7 ", " 2", "2 ", "007"},
       applicant("number"_f = 7, "surname"_f = "Иванов", "first_name"_f = "Иван",
                 "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 7, "mark1"_f = 2,
                 "mark2"_f = 2, "mark3"_f = 7)},
      {"control characters the editor inserts",
       {"<Tab>", "a<C-Enter>b", "<C-p><C-u>", "", "", "", "", ""},
       [] {
         // Ctrl with a letter enters that letter's place in the alphabet: p is the 16th and gives
         // 0x10, u is the 21st and gives 0x15. These are stored in the name as they are, like the
         // tab and the line feed.
         ApplicantRecord r = kIvanov;
         r.full_name = {"\t", "a\nb", "\x10\x15"};
         return r;
       }()},
      // The 128th character is ignored; long texts wrap and scroll the edit window.
      {"127 characters",
       {std::string(128, 'z'), std::string(128, 'z'), std::string(128, 'z'), std::string(128, 'z'),
        "", "", "", ""},
       [] {
         // The script types 128 characters into each text field and 127 of them are expected back,
         // so the limit applies to the sex as well as to the names.
         const std::string z(127, 'z');
         ApplicantRecord r = kIvanov;
         r.full_name = {z, z, z};
         r.sex = z;
         return r;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s({kPetrov, kIvanov, kOrlova});
    // After the answers, <Enter> closes the reminder and "3<Enter>" leaves the correction menu,
    // which is why run() returns true here.
    EXPECT_TRUE(s.run("1<Enter>1<Enter>7<Enter>" + answer_keys(c.answers) + "<Enter>3<Enter>"));
    // The edited applicant starts in the middle, so the move to the end can be seen. It happens
    // even when every answer was empty and the record itself is unchanged.
    EXPECT_EQ(records(s.h.bases.applicants),
              (std::vector<ApplicantRecord>{kPetrov, kOrlova, c.expected}));
    EXPECT_TRUE(s.reminder_shown());
  }
}

TEST(EditApplicant, ReminderThenTheCorrectionMenuOnItsClearedWindow) {
  Session s({kIvanov});
  // The keys end with the eighth answer, so the reminder is still on the screen waiting for a key.
  EXPECT_FALSE(s.run("1<Enter>1<Enter>7<Enter>" + answer_keys(kAllEmpty)));
  EXPECT_EQ(s.h.text(6, 31, 14), "Предупреждение");
  EXPECT_EQ(s.h.text(8, 19, 38), padded("        Не забудьте сохранить ", 38));

  // A second session goes one step further: <Enter> closes the reminder, and the typed x shows
  // that the correction menu is reading again.
  Session after({kIvanov});
  EXPECT_FALSE(after.run("1<Enter>1<Enter>7<Enter>" + answer_keys(kAllEmpty) + "<Enter>x"));
  EXPECT_EQ(after.h.console.window_count(), 2u);
  EXPECT_EQ(after.h.text(0, 30, 20), "Коppектировка данных");
  // Comparing every row proves the menu was cleared before it was redrawn: the "1" that had opened
  // the edit no longer stands after "=>".
  for (int r = 0; r < 23; ++r) {
    const std::string want = r == 9 ? "                          1 - Изменение данных"
                             : r == 10 ? "                          2 - Добавление данных"
                             : r == 11 ? "                          3 - Выход в главное меню"
                             : r == 12 ? "                          =>x"
                                       : "";
    EXPECT_EQ(interior(after.h, r), line(want)) << "interior row " << r;
  }
}

// Every way the edit ends without a change: the base stays exactly as it was, nothing is said,
// and the correction menu is shown again on its cleared window.
TEST(EditApplicant, FailureLeavesTheBaseAsItWas) {
  struct Case {
    std::string name;
    std::string keys;  // after "1<Enter>" of the correction menu
  };
  // Grouped by where the edit stops: at the selection, at the search, or at a bad number among the
  // answers. The surname must match exactly, letter case included. Cases that answer "Н" check
  // that a new surname typed before the bad number does not reach the base.
  std::vector<Case> cases = {
      {"selection 3", "3<Enter>"},
      {"selection 0", "0<Enter>"},
      {"selection not an integer", "abc<Enter>"},
      {"Esc at the selection", "1<Esc>"},
      {"number nobody has", "1<Enter>99<Enter>"},
      {"number not an integer", "1<Enter>7x<Enter>"},
      {"Esc at the number", "1<Enter>7<Esc>"},
      {"surname nobody has", "2<Enter>Смирнов<Enter>"},
      {"surname in other case", "2<Enter>иванов<Enter>"},
      {"Esc at the surname", "2<Enter>Иванов<Esc>"},
      {"sheet number 12a", "1<Enter>7<Enter>" + answer_keys({"Н", "", "", "", "12a", "", "", ""})},
      {"mark 32768", "1<Enter>7<Enter>" + answer_keys({"Н", "", "", "", "", "", "", "32768"})},
      {"mark a single space", "1<Enter>7<Enter>" + answer_keys({"", "", "", "", "", " ", "", ""})},
  };
  // Builds one case for each prompt: with prompt = 2 two answers are entered, then "1" is typed at
  // the third and dropped by Esc.
  for (int prompt = 0; prompt < 8; ++prompt) {
    std::vector<std::string> answers(prompt, "Х");
    cases.push_back({"Esc at answer " + std::to_string(prompt + 1),
                     "1<Enter>7<Enter>" + answer_keys(answers) + "1<Esc>"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s({kPetrov, kIvanov, kOrlova});
    // False means that the correction menu is waiting again. No script here contains the 3 that
    // would leave it.
    EXPECT_FALSE(s.run("1<Enter>" + c.keys));
    EXPECT_EQ(s.h.console.window_count(), 2u);
    EXPECT_EQ(s.h.text(0, 30, 20), "Коppектировка данных");
    EXPECT_EQ(interior(s.h, 12), line("                          =>"));
    // The edit shows the applicant's number in interior row 1, so text left behind by the edit
    // would show there.
    EXPECT_EQ(interior(s.h, 1), line(""));
    EXPECT_FALSE(s.reminder_shown());
    EXPECT_EQ(s.h.term.tones().size(), 1u);
    EXPECT_EQ(records(s.h.bases.applicants),
              (std::vector<ApplicantRecord>{kPetrov, kIvanov, kOrlova}));
  }
}

TEST(EditApplicant, RejectedSheetNumberStillAsksForTheMarks) {
  Session s({kIvanov});
  // Only five answers are scripted, the last one invalid. The sheet number is not refused on the
  // spot: the edit goes on to the first mark, and the keys run out there.
  EXPECT_FALSE(s.run("1<Enter>1<Enter>7<Enter>" + answer_keys({"", "", "", "", "12a"})));
  EXPECT_EQ(interior(s.h, 17), line("  Введите номер экзаменационного листа: 12a"));
  EXPECT_EQ(interior(s.h, 19), line("  За первый                           : "));
}

TEST(EditApplicant, SurnameLeadsToTheFirstApplicantWithItsNumber) {
  // Shares number 7 with kIvanov, who stands before him in the base.
  const ApplicantRecord namesake =
      applicant("number"_f = 7, "surname"_f = "Сидоров", "first_name"_f = "Семён", "sex"_f = "м",
                "sheet_number"_f = 777, "mark1"_f = 2, "mark2"_f = 2, "mark3"_f = 2);
  Session s({kIvanov, kOrlova, namesake});
  EXPECT_FALSE(s.run("1<Enter>2<Enter>Сидоров<Enter>"));
  // The data shown is the earlier applicant's.
  EXPECT_EQ(interior(s.h, 2), line("  Фамилия                      : Иванов"));

  Session edit({kIvanov, kOrlova, namesake});
  // A search by surname yields a number, and the edit then takes the first applicant who has it.
  // Looking for "Сидоров" gives 7, so the 1 lands on the first mark of kIvanov, who moves to the
  // end, while the namesake stays as he was.
  EXPECT_TRUE(edit.run("1<Enter>2<Enter>Сидоров<Enter>" +
                       answer_keys({"", "", "", "", "", "1", "", ""}) + "<Enter>3<Enter>"));
  EXPECT_EQ(records(edit.h.bases.applicants),
            (std::vector<ApplicantRecord>{
                kOrlova, namesake,
                applicant("number"_f = 7, "surname"_f = "Иванов", "first_name"_f = "Иван",
                          "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 345,
                          "mark1"_f = 1, "mark2"_f = 4, "mark3"_f = 3)}));
}

TEST(EditApplicant, SurnameLeadsToTheFirstOfSeveralEarlierHoldersOfItsNumber) {
  // Stands between kIvanov and the namesake with the same number 7. Taking the nearest earlier
  // holder instead of the first one would change this record.
  const ApplicantRecord second7 =
      applicant("number"_f = 7, "surname"_f = "Седьмов", "first_name"_f = "Семён", "sex"_f = "м",
                "sheet_number"_f = 70, "mark1"_f = 2, "mark2"_f = 2, "mark3"_f = 2);
  const ApplicantRecord namesake =
      applicant("number"_f = 7, "surname"_f = "Сидоров", "first_name"_f = "Сидор", "sex"_f = "м",
                "sheet_number"_f = 777, "mark1"_f = 2, "mark2"_f = 2, "mark3"_f = 2);
  Session edit({kIvanov, kOrlova, second7, namesake});
  EXPECT_TRUE(edit.run("1<Enter>2<Enter>Сидоров<Enter>" +
                       answer_keys({"", "", "", "", "", "1", "", ""}) + "<Enter>3<Enter>"));
  EXPECT_EQ(records(edit.h.bases.applicants),
            (std::vector<ApplicantRecord>{
                kOrlova, second7, namesake,
                applicant("number"_f = 7, "surname"_f = "Иванов", "first_name"_f = "Иван",
                          "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 345,
                          "mark1"_f = 1, "mark2"_f = 4, "mark3"_f = 3)}));
}

TEST(EditApplicant, ApplicantNumberedZeroIsEditedOnlyWhenFound) {
  // Number 0 is a valid number, so it must stay distinct from the result of a search that found
  // nobody.
  const ApplicantRecord zero =
      applicant("number"_f = 0, "surname"_f = "Нулев", "first_name"_f = "Ноль", "sex"_f = "м",
                "mark1"_f = 1, "mark2"_f = 1, "mark3"_f = 1);
  struct Case {
    const char* name;
    const char* selection;
    bool edited;
  };
  // The first two searches reach the applicant numbered 0. The other three match nobody and must
  // not fall back to him; an empty surname is looked up like any other and finds no one.
  for (const Case& c : {Case{"by number 0", "1<Enter>0<Enter>", true},
                        Case{"by surname", "2<Enter>Нулев<Enter>", true},
                        Case{"by a number nobody has", "1<Enter>5<Enter>", false},
                        Case{"by a surname nobody has", "2<Enter>Пустов<Enter>", false},
                        Case{"by an empty surname", "2<Enter><Enter>", false}}) {
    SCOPED_TRACE(c.name);
    Session s({zero, kIvanov});
    // When nothing is found the answers fall on the correction menu, which rejects them.
    EXPECT_TRUE(s.run(std::string("1<Enter>") + c.selection +
                      answer_keys({"Ноликов", "", "", "", "", "", "", ""}) + "<Enter>3<Enter>"));
    // Only the surname is answered, so the expected record differs from the old one in that field
    // alone.
    ApplicantRecord changed = zero;
    changed.full_name.surname = cp("Ноликов");
    const std::vector<ApplicantRecord> expected =
        c.edited ? std::vector<ApplicantRecord>{kIvanov, changed}
                 : std::vector<ApplicantRecord>{zero, kIvanov};
    EXPECT_EQ(records(s.h.bases.applicants), expected);
  }
}

// With several applicants of the chosen number, a failed answer ends the edit: no later
// namesake is offered, and none is changed.
TEST(EditApplicant, SeveralMatchesEndAtTheFirstFailure) {
  const ApplicantRecord second =
      applicant("number"_f = 7, "surname"_f = "Сидоров", "first_name"_f = "Семён", "sex"_f = "м",
                "sheet_number"_f = 777, "mark1"_f = 2, "mark2"_f = 2, "mark3"_f = 2);
  Session s({kIvanov, second});
  // Just the last mark is invalid. Were the second holder of number 7 offered next, the edit
  // window would still be open and three windows would be counted instead of two.
  EXPECT_FALSE(s.run("1<Enter>1<Enter>7<Enter>" + answer_keys({"", "", "", "", "", "", "", "x"})));
  EXPECT_EQ(s.h.console.window_count(), 2u);
  EXPECT_EQ(interior(s.h, 12), line("                          =>"));
  EXPECT_EQ(records(s.h.bases.applicants), (std::vector<ApplicantRecord>{kIvanov, second}));
}

}  // namespace
}  // namespace applicants
