// Building "BSTUD" from the applicants, through its window and the bases it leaves.

#include <gtest/gtest.h>

#include <vector>

#include "reports/build_student_base.hpp"
#include "support/harness.hpp"

namespace applicants::test {
namespace {

// Makes an expected student from readable literals. The names go through cp() so that they compare
// equal to those copied from the applicants.
StudentRecord student(std::int16_t number, std::string_view surname, std::string_view first,
                      std::string_view patronymic, std::int16_t sheet, std::int16_t total) {
  return StudentRecord{number, {cp(surname), cp(first), cp(patronymic)}, sheet, total};
}

TEST(BuildStudentBase, ShowsItsWindowWithOneMenuTone) {
  Harness h;
  // With no keys typed the window stays open waiting for one, so run() returns false and the
  // screen can be examined.
  EXPECT_FALSE(h.run([&] { build_student_base(h.console, h.bases.applicants, h.bases.students); }));
  const std::vector<std::string> window = {
      "┌──────Создание базы данных BSTUD──────┐", "│                                      │",
      "│          База BSTUD создана.         │", "│       Не забудьте сохранить ее!      │",
      "│                                      │", "│        Нажмите на любую клавишу      │",
      "│                                      │", "└──────────────────────────────────────┘",
  };
  // The window takes rows 6 to 13 and columns 18 to 57. The cells on either side of it, 18 on the
  // left and 22 on the right, and all the other rows must remain blank.
  for (int r = 0; r < 25; ++r) {
    SCOPED_TRACE(r);
    if (r >= 6 && r < 14) {
      EXPECT_EQ(h.text(r, 18, 40), window[static_cast<std::size_t>(r - 6)]);
      EXPECT_EQ(h.text(r, 0, 18), padded("", 18));
      EXPECT_EQ(h.text(r, 58, 22), padded("", 22));
    } else {
      EXPECT_EQ(h.row(r), padded(""));
    }
  }
  EXPECT_EQ(h.attr(6, 18), 0x78);
  EXPECT_EQ(h.attr(6, 30), 0x78);  // title
  EXPECT_EQ(h.attr(8, 29), 0x2B);
  EXPECT_EQ(h.attr(12, 56), 0x2B);
  EXPECT_EQ(h.term.tones(), (std::vector<ScriptedTerminal::Tone>{{220, 5}}));
}

TEST(BuildStudentBase, TotalIsTheSixteenBitSumOfTheMarks) {
  struct Case {
    std::int16_t m1, m2, m3, total;
  };
  // The sum wraps at 16 bits: 32767 + 1 gives -32768, -32768 - 1 gives 32767, and three times
  // 32767 is 98301, which less 65536 leaves 32765.
  const Case cases[] = {
      {5, 4, 3, 12},
      {0, 0, 0, 0},
      {32767, 1, 0, -32768},
      {-32768, -1, 0, 32767},
      {32767, 32767, 32767, 32765},
      {-7, 2, 1, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.m1 << " + " << c.m2 << " + " << c.m3);
    Harness h;
    base_append(h.bases.applicants,
                applicant("number"_f = 42, "surname"_f = "Иванов", "first_name"_f = "Иван",
                          "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 301,
                          "mark1"_f = c.m1, "mark2"_f = c.m2, "mark3"_f = c.m3));
    // One key closes the window, so run() returns true and the finished base can be read.
    h.type("x");
    EXPECT_TRUE(
        h.run([&] { build_student_base(h.console, h.bases.applicants, h.bases.students); }));
    EXPECT_EQ(
        records(h.bases.students),
        (std::vector<StudentRecord>{student(42, "Иванов", "Иван", "Иванович", 301, c.total)}));
  }
}

// One student per applicant in the applicants' order, equal numbers included; whatever the
// student base held before is gone, and the applicants are untouched.
TEST(BuildStudentBase, ReplacesTheStudentsOneForOneInApplicantOrder) {
  Harness h;
  // The numbers are unsorted, two records are identical and the last has mostly unset fields, so
  // sorting, merging or skipping applicants would be noticed. The totals are 15, 9, 15 and 1.
  const std::vector<ApplicantRecord> applicants = {
      applicant("number"_f = 2, "surname"_f = "Петров", "first_name"_f = "Пётр",
                "patronymic"_f = "Петрович", "sex"_f = "м", "sheet_number"_f = 12, "mark1"_f = 5,
                "mark2"_f = 5, "mark3"_f = 5),
      applicant("number"_f = 1, "surname"_f = "Сидорова", "first_name"_f = "Мария", "sex"_f = "ж",
                "sheet_number"_f = 11, "mark1"_f = 3, "mark2"_f = 4, "mark3"_f = 2),
      applicant("number"_f = 2, "surname"_f = "Петров", "first_name"_f = "Пётр",
                "patronymic"_f = "Петрович", "sex"_f = "м", "sheet_number"_f = 12, "mark1"_f = 5,
                "mark2"_f = 5, "mark3"_f = 5),
      applicant("number"_f = -3, "sheet_number"_f = -1, "mark3"_f = 1),
  };
  const std::vector<StudentRecord> expected = {
      student(2, "Петров", "Пётр", "Петрович", 12, 15),
      student(1, "Сидорова", "Мария", "", 11, 9),
      student(2, "Петров", "Пётр", "Петрович", 12, 15),
      student(-3, "", "", "", -1, 1),
  };
  for (const auto& a : applicants) base_append(h.bases.applicants, a);
  // As if loaded from a student file.
  base_append(h.bases.students, student(99, "Старый", "", "", 1, 1));
  base_append(h.bases.students, student(98, "Прежний", "", "", 2, 2));

  // Each of the two builds below consumes one key to close its window.
  h.type("x<C-z>");
  // The second build starts from the four students left by the first. If it added to them instead
  // of replacing them, eight would remain.
  EXPECT_TRUE(h.run([&] {
    build_student_base(h.console, h.bases.applicants, h.bases.students);
    build_student_base(h.console, h.bases.applicants, h.bases.students);
  }));
  EXPECT_EQ(records(h.bases.students), expected);
  EXPECT_EQ(records(h.bases.applicants), applicants);
  // One tone for each time the window opens.
  EXPECT_EQ(h.term.tones().size(), 2u);
}

TEST(BuildStudentBase, EmptyApplicantsLeaveAnEmptyStudentBase) {
  Harness h;
  base_append(h.bases.students, student(1, "Старый", "", "", 1, 1));
  // No key was given, yet the old student is already gone: the base is rebuilt before the window
  // waits, not when it closes. The message is the same when no student was made.
  EXPECT_FALSE(h.run([&] { build_student_base(h.console, h.bases.applicants, h.bases.students); }));
  EXPECT_TRUE(h.bases.students.empty());
  EXPECT_EQ(h.text(8, 19, 38), padded("          База BSTUD создана.", 38));
  EXPECT_EQ(h.text(9, 19, 38), padded("       Не забудьте сохранить ее!", 38));
  EXPECT_EQ(h.text(11, 19, 38), padded("        Нажмите на любую клавишу", 38));
}

TEST(BuildStudentBase, AnyKeyClosesAndRestoresTheScreenBeneath) {
  // Control, function and Esc keys count as "any key" just as a letter does, and none of them
  // changes the outcome.
  for (const char* key : {"x", "<C-z>", "<Esc>", "<Enter>", "<F1>"}) {
    SCOPED_TRACE(key);
    Harness h;
    h.console.open_window({1, {0x1A, 0x5E}, cp("СПИСОК АБИТУРЬЕНТОВ"), {0, 0, 25, 80}});
    // The menu line is 23 characters long, so writing it from column 23 leaves the cursor at
    // column 46. That is the position expected back after the window closes.
    h.console.set_cursor(9, 23);
    h.console.write_text(cp("6 - Создание новой базы"));
    const Screen before = h.console.screen();
    h.type(key);
    EXPECT_TRUE(
        h.run([&] { build_student_base(h.console, h.bases.applicants, h.bases.students); }));
    EXPECT_EQ(h.console.screen(), before);
    EXPECT_EQ(h.console.window_count(), 1u);
    EXPECT_EQ(h.console.get_cursor(), (Position{9, 46}));
  }
}

}  // namespace
}  // namespace applicants::test
