// The deletion of one applicant, chosen by number or by surname, with scripted keys.

#include "maintenance/delete_records.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "maintenance/maintenance_session.hpp"
#include "support/harness.hpp"
#include "text/cp866.hpp"

namespace applicants {

namespace {

using namespace applicants::literals;
using test::applicant;
using test::operator""_f;
using test::Harness;
using test::interior;
using test::kIvanov;
using test::kOrlova;
using test::kPetrov;
using test::line;
using test::padded;
using test::records;

using Tone = ScriptedTerminal::Tone;
// Runs the deletion command on a base given to each session and checks the dialogue, the tones and
// the applicants that remain. A run asks how the applicant is known, then for the number or
// surname, and ends in a report or an error window that waits for a key. A run gives false when
// the keys end before that window is dismissed, which leaves it on the screen for inspection; with
// one key more the run gives true and the screen is as it was before. A session keeps its base
// between runs, so several deletions can follow one another.
constexpr Tone kMenuTone{220, 5};
// Sounds after the menu tone when no applicant was selected, so the list of tones tells a failed
// run from a successful one.
constexpr Tone kErrorTone{294, 70};

// Ties the shared session to the command under test, so that a test gives just the starting
// records and the keys.
struct Session : test::MaintenanceSession {
  explicit Session(const std::vector<ApplicantRecord>& base)
      : MaintenanceSession(delete_records, base) {}
};

TEST(DeleteRecords, OpensWithToneAndTheSelectionDialogue) {
  Session s({kIvanov});
  EXPECT_FALSE(s.run(""));
  const Harness& h = s.h;
  EXPECT_EQ(h.console.window_count(), 2u);
  EXPECT_EQ(h.text(0, 31, 19), "Уничтожение записей");
  EXPECT_EQ(h.attr(0, 0), 0x6B);
  EXPECT_EQ(h.attr(0, 30), 0x6B);
  EXPECT_EQ(h.attr(5, 5), 0x30);
  for (int r = 0; r < 23; ++r) {
    // Three interior rows carry text and the other twenty must be blank. The double space in the
    // second choice is part of the expected text.
    const std::string want = r == 10 ? "                      1 - известен номер абитурьента"
                             : r == 11 ? "                      2 - известна  фамилия"
                             : r == 12 ? "                      =>"
                                       : "";
    EXPECT_EQ(interior(h, r), line(want)) << "interior row " << r;
  }
  // The prompt on interior row 12 is screen row 13; its 24 characters fill columns 1 to 24, so the
  // cursor waits at column 25.
  EXPECT_EQ(h.term.cursors().back(), (Position{13, 25}));
  EXPECT_EQ(h.term.tones(), std::vector<Tone>{kMenuTone});
}

TEST(DeleteRecords, AsksForTheNumberOrTheSurname) {
  struct Case {
    const char* keys;
    const char* question;
  };
  // The second case has spaces around the digit, which do not matter because the choice is read as
  // a number.
  for (const Case& c :
       {Case{"1<Enter>", "                      Введите номер абитурьента: "},
        Case{" 2 <Enter>", "                      Введите фамилию абитурьента: "}}) {
    SCOPED_TRACE(c.keys);
    Session s({kIvanov});
    EXPECT_FALSE(s.run(c.keys));
    EXPECT_EQ(interior(s.h, 13), line(""));
    EXPECT_EQ(interior(s.h, 14), line(c.question));
    EXPECT_EQ(interior(s.h, 15), line("                      >"));
    // Here the prompt is one character shorter and stands on interior row 15, hence screen row 16
    // and column 24.
    EXPECT_EQ(s.h.term.cursors().back(), (Position{16, 24}));
  }
}

TEST(DeleteRecords, FoundApplicantIsRemovedAndReportedDone) {
  Session s({kPetrov, kIvanov, kOrlova});
  // kIvanov is number 7 in these samples. No key follows the number, so the run stops at the
  // report.
  EXPECT_FALSE(s.run("1<Enter>7<Enter>"));
  EXPECT_EQ(s.h.text(6, 37, 2), "ОК");
  EXPECT_EQ(s.h.attr(6, 18), 0x5A);
  EXPECT_EQ(s.h.attr(8, 20), 0x1B);
  EXPECT_EQ(s.h.text(9, 19, 38), padded("          ОПЕРАЦИЯ ВЫПОЛНЕНА", 38));
  EXPECT_EQ(s.h.text(11, 19, 38), padded("        Нажмите на любую клавишу", 38));
  // Removed before the report, with no question first.
  EXPECT_EQ(records(s.h.bases.applicants), (std::vector<ApplicantRecord>{kPetrov, kOrlova}));
  EXPECT_EQ(s.h.term.tones(), std::vector<Tone>{kMenuTone});

  // A second session repeats the deletion with one key more, to see the report close and the main
  // window come back unchanged.
  Session done({kPetrov, kIvanov, kOrlova});
  const Screen before = done.h.console.screen();
  EXPECT_TRUE(done.run("1<Enter>7<Enter><Esc>"));
  EXPECT_EQ(done.h.console.window_count(), 1u);
  EXPECT_EQ(done.h.console.screen(), before);
}

TEST(DeleteRecords, SelectionThatNamesNoApplicantEndsInError) {
  struct Case {
    const char* name;
    const char* keys;
  };
  // Several entries would match kIvanov, number 7, if they were read loosely. 65543 is 65536 + 7
  // and would turn into 7 if cut to 16 bits; 7a begins with the right digit; an entry left with
  // Esc had the right text typed. Surnames have to agree exactly, in case, spaces and length.
  const Case cases[] = {
      {"choice 3", "3<Enter>"},
      {"choice 0", "0<Enter>"},
      {"choice not an integer", "один<Enter>"},
      {"Esc at the choice", "1<Esc>"},
      {"number nobody has", "1<Enter>8<Enter>"},
      {"number not an integer", "1<Enter>7a<Enter>"},
      {"number beyond 16 bits", "1<Enter>65543<Enter>"},
      {"Esc at the number", "1<Enter>7<Esc>"},
      {"surname nobody has", "2<Enter>Смирнов<Enter>"},
      {"surname in other case", "2<Enter>ИВАНОВ<Enter>"},
      {"surname with a trailing space", "2<Enter>Иванов <Enter>"},
      {"surname with a leading space", "2<Enter> Иванов<Enter>"},
      {"part of the surname", "2<Enter>Иван<Enter>"},
      {"empty surname when none is empty", "2<Enter><Enter>"},
      {"Esc at the surname", "2<Enter>Иванов<Esc>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s({kPetrov, kIvanov, kOrlova});
    EXPECT_FALSE(s.run(c.keys));
    EXPECT_EQ(s.h.text(6, 35, 6), "ОШИБКА");
    EXPECT_EQ(s.h.text(9, 35, 6), "ОШИБКА");
    // The error tone follows the menu tone, in that order.
    EXPECT_EQ(s.h.term.tones(), (std::vector<Tone>{kMenuTone, kErrorTone}));
    EXPECT_EQ(records(s.h.bases.applicants),
              (std::vector<ApplicantRecord>{kPetrov, kIvanov, kOrlova}));

    // The same keys with a final Enter close the error window, and the screen must match the one
    // before the command.
    Session closed({kPetrov, kIvanov, kOrlova});
    const Screen before = closed.h.console.screen();
    EXPECT_TRUE(closed.run(std::string(c.keys) + "<Enter>"));
    EXPECT_EQ(closed.h.console.screen(), before);
  }
}

TEST(DeleteRecords, ChoiceOtherThanOneOrTwoAsksNothingFurther) {
  Session s({kIvanov});
  EXPECT_FALSE(s.run("3<Enter>"));
  // Under the error window, nothing was asked below the choice.
  EXPECT_EQ(interior(s.h, 14), line(""));
  EXPECT_EQ(interior(s.h, 15), line(""));
}

TEST(DeleteRecords, DuplicatesAreDeletedFirstStoredFirst) {
  const ApplicantRecord second7 =
      applicant("number"_f = 7, "surname"_f = "Сидоров", "first_name"_f = "Семён", "sex"_f = "м",
                "sheet_number"_f = 777, "mark1"_f = 2, "mark2"_f = 2, "mark3"_f = 2);
  Session s({kIvanov, kPetrov, second7});
  // The same keys are run three times on one session. They remove kIvanov, then second7, and the
  // third time find nobody with number 7; x merely dismisses the closing window.
  EXPECT_TRUE(s.run("1<Enter>7<Enter>x"));
  EXPECT_EQ(records(s.h.bases.applicants), (std::vector<ApplicantRecord>{kPetrov, second7}));
  EXPECT_TRUE(s.run("1<Enter>7<Enter>x"));
  EXPECT_EQ(records(s.h.bases.applicants), std::vector<ApplicantRecord>{kPetrov});
  EXPECT_TRUE(s.run("1<Enter>7<Enter>x"));
  EXPECT_EQ(records(s.h.bases.applicants), std::vector<ApplicantRecord>{kPetrov});
  // Three openings give three menu tones, and the third run adds the error tone.
  EXPECT_EQ(s.h.term.tones(), (std::vector<Tone>{kMenuTone, kMenuTone, kMenuTone, kErrorTone}));
}

TEST(DeleteRecords, BySurname) {
  const ApplicantRecord other_ivanov =
      applicant("number"_f = 40, "surname"_f = "Иванов", "first_name"_f = "Илья", "sex"_f = "м",
                "sheet_number"_f = 40, "mark1"_f = 1, "mark2"_f = 1, "mark3"_f = 1);
  // Has the number of kOrlova, 9, so that a surname can lead to a number which an earlier record
  // carries too.
  const ApplicantRecord shares_number =
      applicant("number"_f = 9, "surname"_f = "Фролов", "first_name"_f = "Фрол", "sex"_f = "м",
                "sheet_number"_f = 9, "mark1"_f = 2, "mark2"_f = 2, "mark3"_f = 2);
  // The surname is left empty, so that an empty answer has a record to match.
  const ApplicantRecord no_surname = applicant("number"_f = 12, "first_name"_f = "Безфамильный");
  const ApplicantRecord second_nine =
      applicant("number"_f = 9, "surname"_f = "Девятов", "first_name"_f = "Денис", "sex"_f = "м",
                "sheet_number"_f = 99, "mark1"_f = 3, "mark2"_f = 3, "mark3"_f = 3);
  struct Case {
    const char* name;
    std::vector<ApplicantRecord> base;
    const char* surname;
    std::vector<ApplicantRecord> after;
  };
  // In the second case Фролов gives number 9, and the first record with that number is kOrlova, so
  // kOrlova goes and Фролов stays. The third case adds another 9 between them and still removes a
  // single record, the earliest.
  const Case cases[] = {
      {"the first of two namesakes",
       {kPetrov, kIvanov, other_ivanov},
       "Иванов",
       {kPetrov, other_ivanov}},
      // A surname only leads to a number: the earlier applicant with it is the one removed.
      {"an earlier applicant with the same number",
       {kOrlova, kPetrov, shares_number},
       "Фролов",
       {kPetrov, shares_number}},
      {"the first of two earlier applicants with the same number",
       {kOrlova, kPetrov, second_nine, shares_number},
       "Фролов",
       {kPetrov, second_nine, shares_number}},
      {"the empty surname", {kPetrov, no_surname, kIvanov}, "", {kPetrov, kIvanov}},
      {"Cyrillic and Latin bytes",
       {applicant("number"_f = 1, "surname"_f = "O'Брайен")},
       "O'Брайен",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.base);
    // The first Enter ends the surname and the second dismisses the report.
    EXPECT_TRUE(s.run(std::string("2<Enter>") + c.surname + "<Enter><Enter>"));
    EXPECT_EQ(records(s.h.bases.applicants), c.after);
    EXPECT_EQ(s.h.term.tones(), std::vector<Tone>{kMenuTone});
  }
}

TEST(DeleteRecords, ApplicantNumberedZeroIsDeletedOnlyWhenFound) {
  // Zero is an ordinary number here. A search that finds nobody must not be taken for a search
  // that found number 0, so the failing cases below run with this record present and expect it to
  // survive.
  const ApplicantRecord zero =
      applicant("number"_f = 0, "surname"_f = "Нулев", "first_name"_f = "Ноль", "sex"_f = "м",
                "mark1"_f = 1, "mark2"_f = 1, "mark3"_f = 1);
  struct Case {
    const char* name;
    const char* keys;
    bool deleted;
  };
  for (const Case& c : {Case{"by number 0", "1<Enter>0<Enter>", true},
                        Case{"by number -0", "1<Enter>-0<Enter>", true},
                        Case{"by surname", "2<Enter>Нулев<Enter>", true},
                        Case{"by a number nobody has", "1<Enter>5<Enter>", false},
                        Case{"by a number not an integer", "1<Enter>x<Enter>", false},
                        Case{"by a surname nobody has", "2<Enter>Пустов<Enter>", false},
                        Case{"Esc at the surname", "2<Enter><Esc>", false}}) {
    SCOPED_TRACE(c.name);
    Session s({kIvanov, zero, kOrlova});
    EXPECT_TRUE(s.run(std::string(c.keys) + "<Enter>"));
    const std::vector<ApplicantRecord> expected =
        c.deleted ? std::vector<ApplicantRecord>{kIvanov, kOrlova}
                  : std::vector<ApplicantRecord>{kIvanov, zero, kOrlova};
    EXPECT_EQ(records(s.h.bases.applicants), expected);
    // A deletion leaves the menu tone alone; a failed selection adds the error tone.
    EXPECT_EQ(s.h.term.tones().size(), c.deleted ? 1u : 2u);
  }
}

TEST(DeleteRecords, StudentBaseIsNotTouched) {
  Harness h;
  base_append(h.bases.applicants, kIvanov);
  StudentRecord student;
  // The student shares the number, name and sheet number of the applicant being deleted, so a
  // deletion that reached the other base would find a match there.
  student.number = 7;
  student.full_name = kIvanov.full_name;
  student.sheet_number = 345;
  student.total = 12;
  base_append(h.bases.students, student);
  h.console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
  h.type("1<Enter>7<Enter><Enter>");
  // The command is given a list over the applicants alone. The harness is set up by hand here
  // because a session takes no students.
  ApplicantList list(h.bases.applicants);
  EXPECT_TRUE(h.run([&] { delete_records(h.console, list); }));
  EXPECT_TRUE(h.bases.applicants.empty());
  EXPECT_EQ(test::records(h.bases.students), std::vector<StudentRecord>{student});
}

}  // namespace
}  // namespace applicants
