// The view menu and the two tables, driven through their screens.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/tables.hpp"
#include "reports/view_menu.hpp"
#include "support/harness.hpp"

namespace applicants::test {
namespace {

// The 25 screen lines of a full-screen framed window: the title centred in the top border,
// then the interior rows (each padded to 78 columns; missing rows are blank).
std::string framed(std::string_view title, const std::vector<std::string>& interior) {
  // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are skipped,
  // so a two-byte Cyrillic letter counts once. Using title.size() would shift the title to the
  // left.
  std::size_t title_chars = 0;
  for (const char c : title) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++title_chars;
  }
  // When the space cannot be halved, the extra dash goes to the left: a title of 13 characters
  // gets (79 - 13) / 2 = 33 dashes before it and 32 after, filling the 78 columns between the
  // corners.
  const std::size_t left = (80 - 1 - title_chars) / 2;
  std::string top = "┌";
  for (std::size_t i = 0; i < left; ++i) top += "─";
  top += title;
  for (std::size_t i = left + title_chars; i < 78; ++i) top += "─";
  top += "┐";
  std::string out = top;
  // A screen has 25 lines, and the two borders leave 23 for the interior. Entries past the 23rd
  // would not appear, so callers do their own scrolling first.
  for (std::size_t r = 0; r < 23; ++r) {
    out += "\n│" + padded(r < interior.size() ? interior[r] : "", 78) + "│";
  }
  out += "\n└";
  for (int i = 0; i < 78; ++i) out += "─";
  out += "┘";
  return out;
}

std::string screen_text(const Harness& h) { return h.console.screen().to_utf8(); }

std::string cell(const std::string& value, std::size_t width) {
  return padded(value, static_cast<int>(width));
}
// The numbers of a row come here and are aligned to the left like the texts, with the filling
// after them.
std::string cell(int value, std::size_t width) { return cell(std::to_string(value), width); }

// Seven lines, drawn below two blank ones. Their total of nine is what puts the first applicant in
// interior row 9.
const std::vector<std::string> kApplicantHeader = {
    "╔═══════════════════════════════════════════════════════════════════════════╗",
    "║                           СПИСОК АБИТУРЬЕНТОВ                             ║",
    "╠════╦═════════════════════════════════════╦═════╦═════╦════════════════════╣",
    "║    ║                 ФИО                 ║     ║  No ║ оценки за экзамены ║",
    "║ No ╠════════════╦═══════════╦════════════╣ Пол ║ экз.╠══════╦══════╦══════╣",
    "║    ║   Фамилия  ║    Имя    ║  Отчество  ║     ║листа║ 1 экз║ 2 экз║ 3 экз║",
    "╠════╬════════════╬═══════════╬════════════╬═════╬═════╬══════╬══════╬══════╣",
};
const std::string kApplicantClosing =
    "╚════╩════════════╩═══════════╩════════════╩═════╩═════╩══════╩══════╩══════╝";

// Also seven lines, but drawn from the top interior row, so the first student is in row 7. The
// nine leading spaces belong to the text.
const std::vector<std::string> kStudentHeader = {
    "         ╔════════════════════════════════════════════════════════╗",
    "         ║                    СПИСОК СТУДЕНТОВ                    ║",
    "         ╠════╦═════════════════════════════════════╦═════╦═══════╣",
    "         ║    ║                 ФИО                 ║  No ║ сумма ║",
    "         ║ No ╠════════════╦═══════════╦════════════╣ экз.║ балов ║",
    "         ║    ║   Фамилия  ║    Имя    ║  Отчество  ║листа║       ║",
    "         ╠════╬════════════╬═══════════╬════════════╬═════╬═══════╣",
};
const std::string kStudentClosing =
    "         ╚════╩════════════╩═══════════╩════════════╩═════╩═══════╝";

// The 26 spaces put the first letter in interior column 26, which is screen column 27, where the
// attribute of the prompt is checked.
const std::string kPromptRow = "                          Нажмите на любую клавишу";

// A table row of values that fit their columns, laid out by the column widths.
std::string applicant_row(const ApplicantRecord& a) {
  // The spaces after a border belong to the cell: the sheet number has two of them and three
  // characters for its value. Longer values run over the borders in ways this helper does not
  // model, so those tests spell their rows out.
  return "║ " + cell(a.number, 3) + "║" + cell(utf8(a.full_name.surname), 12) + "║" +
         cell(utf8(a.full_name.first_name), 11) + "║" + cell(utf8(a.full_name.patronymic), 12) +
         "║  " + cell(utf8(a.sex), 3) + "║  " + cell(a.sheet_number, 3) + "║   " +
         cell(a.marks.mark1, 3) + "║   " + cell(a.marks.mark2, 3) + "║   " +
         cell(a.marks.mark3, 3) + "║";
}

std::string student_row(const StudentRecord& s) {
  // The total has four characters, enough for 1000 or -100. A longer one needs a row written out
  // by hand.
  return "         ║ " + cell(s.number, 3) + "║" + cell(utf8(s.full_name.surname), 12) + "║" +
         cell(utf8(s.full_name.first_name), 11) + "║" + cell(utf8(s.full_name.patronymic), 12) +
         "║  " + cell(s.sheet_number, 3) + "║   " + cell(s.total, 4) + "║";
}

StudentRecord student(std::int16_t number, std::string_view surname, std::string_view first,
                      std::string_view patronymic, std::int16_t sheet, std::int16_t total) {
  return StudentRecord{number, {cp(surname), cp(first), cp(patronymic)}, sheet, total};
}

// The interior of an applicant table whose rows are `rows`, scrolled as the console does.
std::vector<std::string> applicant_interior(const std::vector<std::string>& rows) {
  // The table starts below two blank lines, unlike the table of students.
  std::vector<std::string> lines = {"", ""};
  lines.insert(lines.end(), kApplicantHeader.begin(), kApplicantHeader.end());
  lines.insert(lines.end(), rows.begin(), rows.end());
  lines.push_back(kApplicantClosing);
  // The prompt goes on a fresh line after the closing one; 23 rows show the last of them.
  lines.push_back("");
  // Two blank lines, seven of header, the rows, the closing line and the prompt's line make count
  // + 11. Twelve rows fill the 23 exactly; with 13 the first blank line is dropped.
  if (lines.size() > 23) lines.erase(lines.begin(), lines.end() - 23);
  // A short table is filled up with blank rows, because the prompt stands in the bottom row
  // however few applicants there are. In a scrolled table the prompt takes the place of the blank
  // line added above.
  lines.resize(23);
  lines[22] = kPromptRow;
  return lines;
}

std::vector<std::string> student_interior(const std::vector<std::string>& rows) {
  // Without blank lines on top the count is rows + 9, so 14 students fit and the 15th pushes out
  // the first line of the header.
  std::vector<std::string> lines(kStudentHeader);
  lines.insert(lines.end(), rows.begin(), rows.end());
  lines.push_back(kStudentClosing);
  lines.push_back("");
  if (lines.size() > 23) lines.erase(lines.begin(), lines.end() - 23);
  lines.resize(23);
  lines[22] = kPromptRow;
  return lines;
}

const char* const kApplicantTitle = "Просмотp основной базы";
const char* const kStudentTitle = "Просмотр новой базы данных";

TEST(ApplicantTable, EmptyBaseShowsHeaderDirectlyAboveClosingLine) {
  Harness h;
  // With no key to read, the table stays open and run() returns false. The tests that compare a
  // displayed table rely on this.
  EXPECT_FALSE(h.run([&] { show_applicant_table(h.console, h.bases.applicants); }));
  EXPECT_EQ(screen_text(h), framed(kApplicantTitle, applicant_interior({})));
  EXPECT_EQ(h.text(10, 1, 77), utf8(cp(kApplicantClosing)));  // interior row 9
  EXPECT_EQ(h.attr(0, 0), 0x1A);
  EXPECT_EQ(h.attr(0, 30), 0x1A);  // title
  EXPECT_EQ(h.attr(3, 1), 0x1F);
  EXPECT_EQ(h.attr(23, 27), 0x1F);  // prompt
  EXPECT_EQ(h.attr(15, 40), 0x1F);  // blank interior
  // Opening a table is silent, unlike opening the menu.
  EXPECT_TRUE(h.term.tones().empty());
}

TEST(ApplicantTable, ListsApplicantsInStoredOrder) {
  Harness h;
  // The numbers are out of order, so a sorted table would fail. The last applicant has no texts
  // and no second mark, which must appear as blank cells and a 0.
  const std::vector<ApplicantRecord> applicants = {
      applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101, "mark1"_f = 5,
                "mark2"_f = 4, "mark3"_f = 5),
      applicant("number"_f = 7, "surname"_f = "Петрова", "first_name"_f = "Анна",
                "patronymic"_f = "Сергеевна", "sex"_f = "ж", "sheet_number"_f = 102, "mark1"_f = 3,
                "mark2"_f = 3, "mark3"_f = 4),
      applicant("number"_f = -5, "mark1"_f = -1, "mark3"_f = 10),
  };
  for (const auto& a : applicants) base_append(h.bases.applicants, a);
  EXPECT_FALSE(h.run([&] { show_applicant_table(h.console, h.bases.applicants); }));
  // One row is written out by hand, so the layout is not checked solely against applicant_row(),
  // which builds the expected screen below.
  EXPECT_EQ(h.text(10, 1, 77),
            "║ 1  ║Иванов      ║Иван       ║Иванович    ║  м  ║  101║   5  ║   4  ║   5  ║");
  EXPECT_EQ(screen_text(h),
            framed(kApplicantTitle,
                   applicant_interior({applicant_row(applicants[0]), applicant_row(applicants[1]),
                                       applicant_row(applicants[2])})));
}

// Up to 12 rows the table fits; from 13 on each further row scrolls it by one line.
TEST(ApplicantTable, ScrollsOnlyPastTwelveRows) {
  // Past 21 rows, the first rows scroll out of sight before the table is shown.
  for (const int count : {11, 12, 13, 14, 21, 22, 23, 40, 700}) {
    SCOPED_TRACE(count);
    Harness h;
    std::vector<std::string> rows;
    for (int i = 1; i <= count; ++i) {
      // The remainders keep both numbers within the three characters that applicant_row() allows:
      // the number stays below 500 and the sheet number does not go above 800.
      const auto a =
          applicant("number"_f = static_cast<std::int16_t>(i % 500), "surname"_f = "Фамилия",
                    "first_name"_f = "Имя", "patronymic"_f = "Отчество", "sex"_f = "м",
                    "sheet_number"_f = static_cast<std::int16_t>(100 + i % 800), "mark1"_f = 5,
                    "mark2"_f = 4, "mark3"_f = 3);
      base_append(h.bases.applicants, a);
      rows.push_back(applicant_row(a));
    }
    EXPECT_FALSE(h.run([&] { show_applicant_table(h.console, h.bases.applicants); }));
    EXPECT_EQ(screen_text(h), framed(kApplicantTitle, applicant_interior(rows)));
    // The closing line moves down with each row until it reaches interior row 21, just above the
    // prompt, and stays there: 9 + 12 = 21.
    const int closing_row = count <= 12 ? 9 + count : 21;
    EXPECT_EQ(h.text(closing_row + 1, 1, 77), kApplicantClosing);
  }
}

TEST(ApplicantTable, LongValuesLoseOnlyWhatLaterWritesCover) {
  // With this surname in its 12-character cell, the border covers the 13th letter, and a first
  // name of two letters covers the 14th and 15th. Nothing of the overflow is left to see.
  const std::string s15 = "Абвгдежзийклмно";       // 15 characters
  // Five letters more than a border and a two-letter first name can cover, so "прсту" stays
  // visible after "Ян".
  const std::string s20 = "Абвгдежзийклмнопрсту";  // 20 characters
  struct Case {
    const char* name;
    ApplicantRecord record;
    const char* row;  // interior columns 0 to 76
  };
  // Values overflow to the right and later writes go over them: -32768 shows "-32", the border
  // takes the 7, and "68" remains in the empty surname cell. A tab goes on to the next multiple of
  // eight columns: a stands in column 6, so b lands in column 8. A line feed shows as a blank, a
  // carriage return as nothing.
  const Case cases[] = {
      {"surname of 15, first name of 2",
       applicant("number"_f = 1, "surname"_f = s15, "first_name"_f = "Ян", "sex"_f = "м",
                 "sheet_number"_f = 1, "mark1"_f = 1, "mark2"_f = 1, "mark3"_f = 1),
       "║ 1  ║Абвгдежзийкл║Ян         ║            ║  м  ║  1  ║   1  ║   1  ║   1  ║"},
      {"surname of 20 shows its 16th to 20th after the first name",
       applicant("number"_f = 1, "surname"_f = s20, "first_name"_f = "Ян", "sex"_f = "м",
                 "sheet_number"_f = 1, "mark1"_f = 1, "mark2"_f = 1, "mark3"_f = 1),
       "║ 1  ║Абвгдежзийкл║Янпрсту    ║            ║  м  ║  1  ║   1  ║   1  ║   1  ║"},
      {"number of four characters", applicant("number"_f = 1234, "surname"_f = "Ли"),
       "║ 123║Ли          ║           ║            ║     ║  0  ║   0  ║   0  ║   0  ║"},
      {"number of six characters over an empty surname", applicant("number"_f = -32768),
       "║ -32║68          ║           ║            ║     ║  0  ║   0  ║   0  ║   0  ║"},
      {"wide sheet number and marks",
       applicant("number"_f = 1, "sheet_number"_f = 32767, "mark1"_f = 1000, "mark2"_f = -100,
                 "mark3"_f = -32768),
       "║ 1  ║            ║           ║            ║     ║  327║   100║   -10║   -32║"},
      {"long sex runs under the later values",
       applicant("number"_f = 2, "sex"_f = "мужской пол и ещё многое", "sheet_number"_f = 5,
                 "mark1"_f = 1, "mark2"_f = 2, "mark3"_f = 3),
       "║ 2  ║            ║           ║            ║  муж║  5 п║   1ещ║   2го║   3  ║"},
      {"tab, line feed, carriage return and control glyphs",
       applicant("number"_f = 3, "surname"_f = "a\tb", "first_name"_f = "x\ny",
                 "patronymic"_f = "p\rq", "sex"_f = "\x01\x1b", "sheet_number"_f = 1, "mark1"_f = 1,
                 "mark2"_f = 1, "mark3"_f = 1),
       "║ 3  ║a b         ║x y        ║pq          ║  ☺← ║  1  ║   1  ║   1  ║   1  ║"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    base_append(h.bases.applicants, c.record);
    EXPECT_FALSE(h.run([&] { show_applicant_table(h.console, h.bases.applicants); }));
    EXPECT_EQ(screen_text(h), framed(kApplicantTitle, applicant_interior({c.row})));
  }
}

// Texts longer than the whole row (as a data file may hold) stay on their row: no wrap
// into the next row, and no extra scroll when the row is the window's bottom one.
TEST(ApplicantTable, TextsLongerThanTheRowStayOnTheirRow) {
  // The texts are 300 characters each, while the interior is 78 columns wide, so any wrapping
  // would spill into the rows below.
  auto a_long = applicant("number"_f = 7, "sheet_number"_f = 1, "mark1"_f = 5, "mark2"_f = 4,
                          "mark3"_f = -32768);
  a_long.full_name = {std::string(300, 'a'), std::string(300, 'b'), std::string(300, 'c')};
  a_long.sex = std::string(300, 'd');
  // The overflow of each text is covered by the next one. The sex is the last text of the row, so
  // its d's also fill the free places after the short sheet number and the first two marks.
  const std::string long_row =
      "║ 7  ║aaaaaaaaaaaa║bbbbbbbbbbb║cccccccccccc║  ddd║  1dd║   5dd║   4dd║   -32║";
  // A last mark of five characters would reach the interior's last column.
  const auto plain = applicant("number"_f = 8, "surname"_f = "Сидоров", "first_name"_f = "Пётр",
                               "patronymic"_f = "Ильич", "sex"_f = "м", "sheet_number"_f = 9,
                               "mark1"_f = 2, "mark2"_f = 2, "mark3"_f = -1000);
  const std::string plain_row =
      "║ 8  ║Сидоров     ║Пётр       ║Ильич       ║  м  ║  9  ║   2  ║   2  ║   -10║";

  // Puts the long row first in the table, then thirteenth, then twenty-first. Two rows are added
  // each time, so 20 gives 22 rows and scrolls the first one out of sight.
  for (const int before : {0, 12, 20}) {
    SCOPED_TRACE(before);
    Harness h;
    std::vector<std::string> rows;
    for (int i = 0; i < before; ++i) {
      base_append(h.bases.applicants, plain);
      rows.push_back(plain_row);
    }
    base_append(h.bases.applicants, a_long);
    rows.push_back(long_row);
    // A plain row after the long one would be displaced or overwritten if the long texts wrapped.
    base_append(h.bases.applicants, plain);
    rows.push_back(plain_row);
    EXPECT_FALSE(h.run([&] { show_applicant_table(h.console, h.bases.applicants); }));
    EXPECT_EQ(screen_text(h), framed(kApplicantTitle, applicant_interior(rows)));
  }
}

TEST(StudentTable, EmptyBaseShowsHeaderDirectlyAboveClosingLine) {
  Harness h;
  EXPECT_FALSE(h.run([&] { show_student_table(h.console, h.bases.students); }));
  EXPECT_EQ(screen_text(h), framed(kStudentTitle, student_interior({})));
  // The header takes interior rows 0 to 6, so the closing line of an empty table is in row 7,
  // which is screen row 8.
  EXPECT_EQ(h.text(8, 1, 67), kStudentClosing);  // interior row 7
  EXPECT_EQ(h.attr(0, 0), 0x1A);
  EXPECT_EQ(h.attr(1, 10), 0x1F);
  EXPECT_EQ(h.attr(23, 27), 0x1F);
}

TEST(StudentTable, ListsStudentsInStoredOrder) {
  Harness h;
  // Two students share a number and must both be listed. The totals -100 and 1000 fill all four
  // characters of their cell.
  const std::vector<StudentRecord> students = {
      student(1, "Иванов", "Иван", "Иванович", 101, 14),
      student(1, "Петрова", "Анна", "Сергеевна", 102, -100),
      student(3, "", "", "", 0, 1000),
  };
  for (const auto& s : students) base_append(h.bases.students, s);
  EXPECT_FALSE(h.run([&] { show_student_table(h.console, h.bases.students); }));
  EXPECT_EQ(h.text(8, 1, 67),
            "         ║ 1  ║Иванов      ║Иван       ║Иванович    ║  101║   14  ║");
  // The total begins at interior column 62, so at screen column 63. The last total is read
  // together with the border to show that four digits leave it whole.
  EXPECT_EQ(h.text(9, 63, 4), "-100");
  EXPECT_EQ(h.text(10, 63, 5), "1000║");
  EXPECT_EQ(screen_text(h), framed(kStudentTitle, student_interior({student_row(students[0]),
                                                                    student_row(students[1]),
                                                                    student_row(students[2])})));
}

// Up to 14 rows the table fits; from 15 on each further row scrolls it by one line.
TEST(StudentTable, ScrollsOnlyPastFourteenRows) {
  // Scrolling starts at 15, and at 21 the seventh and last header line is gone. From 22 on the
  // first students leave the window as well.
  for (const int count : {13, 14, 15, 16, 21, 22, 23, 40, 700}) {
    SCOPED_TRACE(count);
    Harness h;
    std::vector<std::string> rows;
    for (int i = 1; i <= count; ++i) {
      const auto s = student(static_cast<std::int16_t>(i % 500), "Фамилия", "Имя", "Отчество",
                             static_cast<std::int16_t>(100 + i % 800), 12);
      base_append(h.bases.students, s);
      rows.push_back(student_row(s));
    }
    EXPECT_FALSE(h.run([&] { show_student_table(h.console, h.bases.students); }));
    EXPECT_EQ(screen_text(h), framed(kStudentTitle, student_interior(rows)));
    // Here the closing line starts at interior row 7 and reaches the same lowest place, row 21,
    // with the 14th student.
    const int closing_row = count <= 14 ? 7 + count : 21;
    EXPECT_EQ(h.text(closing_row + 1, 1, 67), kStudentClosing);
  }
}

TEST(StudentTable, LongValuesLoseOnlyWhatLaterWritesCover) {
  struct Case {
    const char* name;
    StudentRecord record;
    const char* row;  // interior columns 0 to 66
  };
  StudentRecord very_long = student(4, "", "", "", 7, 12);
  very_long.full_name = {std::string(300, 'a'), std::string(300, 'b'), std::string(300, 'c')};
  // The rules are those of the other table, on other columns. In "7cc" and "12cc" the c's are the
  // long patronymic showing after the short numbers. The surname starts in column 15 here, so the
  // tab after a runs from 16 to 24 and leaves eight blanks before b.
  const Case cases[] = {
      {"total of five characters loses its last to the border", student(1, "", "", "", 1, -32768),
       "         ║ 1  ║            ║           ║            ║  1  ║   -327║"},
      {"number of four characters", student(1234, "Ли", "", "", 0, 0),
       "         ║ 123║Ли          ║           ║            ║  0  ║   0   ║"},
      {"surname of 15 and first name of 2", student(1, "Абвгдежзийклмно", "Ян", "", 1, 1),
       "         ║ 1  ║Абвгдежзийкл║Ян         ║            ║  1  ║   1   ║"},
      {"texts longer than the row", very_long,
       "         ║ 4  ║aaaaaaaaaaaa║bbbbbbbbbbb║cccccccccccc║  7cc║   12cc║"},
      {"tab, line feed and control glyphs", student(5, "a\tb", "x\ny", "\x02", 1, 1),
       "         ║ 5  ║a        b  ║x y        ║☻           ║  1  ║   1   ║"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    base_append(h.bases.students, c.record);
    EXPECT_FALSE(h.run([&] { show_student_table(h.console, h.bases.students); }));
    EXPECT_EQ(screen_text(h), framed(kStudentTitle, student_interior({c.row})));
  }
}

// Both tables: any key closes the window and gives back the screen beneath it.
TEST(Tables, AnyKeyClosesAndRestoresTheScreenBeneath) {
  const char* const keys[] = {"x", "<C-z>", "<Esc>", "<Enter>", "<F1>"};
  for (const bool students : {false, true}) {
    // Every key gets a new harness for each table, so no window or cursor position is carried over
    // from the previous round.
    for (const char* key : keys) {
      SCOPED_TRACE(std::string(students ? "students " : "applicants ") + key);
      Harness h;
      h.console.open_window({6, {0x1E, 0x1A}, "Под таблицей", {0, 0, 25, 80}});
      // These 19 characters leave the cursor at column 19 of the top row. The test expects it back
      // there once the table has closed.
      h.console.write_text(cp("строка под таблицей"));
      base_append(h.bases.applicants,
                  applicant("number"_f = 1, "surname"_f = "Ан", "first_name"_f = "Бо",
                            "patronymic"_f = "Ве", "sex"_f = "м", "sheet_number"_f = 1,
                            "mark1"_f = 1, "mark2"_f = 1, "mark3"_f = 1));
      base_append(h.bases.students, student(1, "Ан", "Бо", "Ве", 1, 3));
      const Screen before = h.console.screen();
      h.type(key);
      EXPECT_TRUE(h.run([&] {
        if (students) {
          show_student_table(h.console, h.bases.students);
        } else {
          show_applicant_table(h.console, h.bases.applicants);
        }
      }));
      EXPECT_EQ(h.console.screen(), before);
      EXPECT_EQ(h.console.window_count(), 1u);
      EXPECT_EQ(h.console.get_cursor(), (Position{0, 19}));
    }
  }
}

// The view menu ------------------------------------------------------------------------

std::vector<std::string> menu_interior() {
  // Returns a new copy on each call, so a test may change the prompt row without affecting the
  // others.
  std::vector<std::string> lines(23);
  lines[10] = "                          1 - Просмотр основной базы";
  lines[11] = "                          2 - Просмотр базы BSTUD";
  lines[12] = "                          3 - Выход в главное меню";
  lines[13] = "                          =>";
  return lines;
}

TEST(ViewMenu, ShowsItsThreeChoicesWithOneMenuTone) {
  Harness h;
  EXPECT_FALSE(h.run([&] { view_base_menu(h.console, h.bases); }));
  EXPECT_EQ(screen_text(h), framed("Просмотp базы", menu_interior()));
  EXPECT_EQ(h.attr(0, 0), 0x1A);
  EXPECT_EQ(h.attr(11, 27), 0x1E);
  // Stops the test if no cursor was recorded, because back() on an empty vector is undefined.
  ASSERT_FALSE(h.term.cursors().empty());
  EXPECT_EQ(h.term.cursors().back(), (Position{14, 29}));  // interior row 13, column 28
  EXPECT_EQ(h.term.tones(), (std::vector<ScriptedTerminal::Tone>{{220, 5}}));
}

TEST(ViewMenu, ThreeReturnsAndRestoresTheScreen) {
  Harness h;
  // Taken before the menu opens its window, so the comparison at the end covers the frame as well
  // as the interior.
  const Screen before = h.console.screen();
  h.type("3<Enter>");
  EXPECT_TRUE(h.run([&] { view_base_menu(h.console, h.bases); }));
  EXPECT_EQ(h.console.screen(), before);
  EXPECT_EQ(h.console.window_count(), 0u);
  EXPECT_EQ(h.term.tones().size(), 1u);
}

// Answers other than 1, 2 and 3 draw the menu again and read again, silently.
TEST(ViewMenu, OtherAnswersAskAgain) {
  struct Case {
    const char* keys;
    const char* prompt_row;  // interior row 13 while the menu waits again
  };
  // An integer that is not a choice, such as 4 or -1, leaves the prompt row clean. An answer that
  // gives no integer leaves the typed text in view; 32768 is among these because it does not fit
  // in 16 bits, and so is an entry left with Esc.
  const Case cases[] = {
      {"4<Enter>", "                          =>"},
      {"0<Enter>", "                          =>"},
      {"-1<Enter>", "                          =>"},
      {"32768<Enter>", "                          =>32768"},
      // Not an integer: the menu is drawn over itself, so the typed word stays behind.
      {"слово<Enter>", "                          =>слово"},
      {"<Esc>", "                          =>"},
      {"12<Esc>", "                          =>12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Harness h;
    h.type(c.keys);
    EXPECT_FALSE(h.run([&] { view_base_menu(h.console, h.bases); }));
    auto expected = menu_interior();
    expected[13] = c.prompt_row;
    EXPECT_EQ(screen_text(h), framed("Просмотp базы", expected));
    // The cursor returns to the place just after "=>" even where old text stands there, so the
    // next answer is typed over it.
    EXPECT_EQ(h.term.cursors().back(), (Position{14, 29}));
    EXPECT_EQ(h.term.tones().size(), 1u);
    EXPECT_EQ(h.console.window_count(), 1u);

    // After a rejected answer the menu must still accept 3 and return.
    h.type("3<Enter>");
    EXPECT_TRUE(h.run([&] { view_base_menu(h.console, h.bases); }));
  }
}

TEST(ViewMenu, OneAndTwoShowTheTablesAndComeBack) {
  const auto a = applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                           "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101,
                           "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5);
  const auto s = student(2, "Петров", "Пётр", "Петрович", 102, 14);
  const std::string menu = framed("Просмотp базы", menu_interior());
  struct Case {
    const char* keys;
    std::size_t windows;  // open while waiting for the next key
    std::string screen;
  };
  // An open table makes two windows and its closing leaves one. The key that closes it is not
  // taken as an answer by the menu: in "1<Enter>x2<Enter>" the x ends the first table and the 2
  // then opens the second.
  const Case cases[] = {
      {"1<Enter>", 2, framed(kApplicantTitle, applicant_interior({applicant_row(a)}))},
      {"1<Enter>x", 1, menu},
      {"2<Enter>", 2, framed(kStudentTitle, student_interior({student_row(s)}))},
      {"2<Enter><C-z>", 1, menu},
      {"1<Enter>x2<Enter>", 2, framed(kStudentTitle, student_interior({student_row(s)}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Harness h;
    base_append(h.bases.applicants, a);
    base_append(h.bases.students, s);
    h.type(c.keys);
    EXPECT_FALSE(h.run([&] { view_base_menu(h.console, h.bases); }));
    EXPECT_EQ(h.console.window_count(), c.windows);
    EXPECT_EQ(screen_text(h), c.screen);
    // The menu sounds once, when it opens. Coming back from a table adds no tone.
    EXPECT_EQ(h.term.tones().size(), 1u);
  }
}

TEST(ViewMenu, LeavesAfterVisitingBothTables) {
  Harness h;
  const Screen before = h.console.screen();
  // The x and the y each close one table, and the 3 is answered to the menu.
  h.type("1<Enter>x2<Enter>y3<Enter>");
  EXPECT_TRUE(h.run([&] { view_base_menu(h.console, h.bases); }));
  EXPECT_EQ(h.console.screen(), before);
  EXPECT_EQ(h.console.window_count(), 0u);
  EXPECT_EQ(h.term.tones().size(), 1u);
  // No key is left over, so each table took exactly one and nothing was read after the 3.
  EXPECT_EQ(h.term.pending_keys(), 0u);
}

}  // namespace
}  // namespace applicants::test
