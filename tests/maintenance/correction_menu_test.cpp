// The correction menu and the entry form, driven through the menu with scripted keys.

#include "maintenance/correction_menu.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "support/harness.hpp"
#include "support/program_calls.hpp"
#include "text/cp866.hpp"

namespace applicants {

namespace {

using namespace applicants::literals;
using test::applicant;
using test::operator""_f;
using test::cp;
using test::Harness;
using test::interior;
using test::line;
using test::padded;
using test::records;

// The interior row `r` of a full-screen window, as UTF-8.

void open_main(Harness& h) {
  // Types a prepared string of keys into the correction menu and then inspects the screen, the
  // tones and the applicants stored. A run gives true when the keys carry the command to its end
  // and false when they run out first; the false runs leave the current window open so that it can
  // be examined. A full-screen main window is opened beforehand, so the menu is window two and the
  // entry form window three. Interior rows are counted inside the frame, so interior row 0 is
  // screen row 1. Texts are compared as UTF-8, although the program itself works in CP866.
  h.console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
}

// The list has no store, so what the form adds goes straight to the harness's base, where the
// tests read it after the run. The list lasts for one call, while the base keeps its records.
bool run_menu(Harness& h) {
  ApplicantList list(h.bases.applicants);
  return h.run([&] { correction_menu(h.console, list); });
}

// The keys of one applicant typed into the form, every answer ended with Enter.
std::string applicant_keys(const std::vector<std::string>& answers) {
  std::string keys;
  // An empty answer becomes a bare Enter, which is how a text field is left empty.
  for (const auto& a : answers) keys += a + "<Enter>";
  return keys;
}

// The answers stand in the order of the prompts: number, surname, first name, patronymic, sex,
// sheet number and the three marks. The order matters, because tests pair an answer with a prompt
// by its index. The shared sample records also have a kIvanov, so that name is not imported here.
const std::vector<std::string> kIvanov = {"12",  "Иванов", "Иван", "Иванович", "м",
                                          "345", "5",      "4",    "3"};
// What the nine answers above must become once stored; the two have to be changed together.
const ApplicantRecord kIvanovRecord = applicant(
    "number"_f = 12, "surname"_f = "Иванов", "first_name"_f = "Иван", "patronymic"_f = "Иванович",
    "sex"_f = "м", "sheet_number"_f = 345, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 3);

// The four texts stand on interior rows 9 to 12. The last is the input prompt, and typed
// characters follow it directly, so tests build the expected row by appending the typed text.
const std::vector<std::string> kMenu = {
    "                          1 - Изменение данных",
    "                          2 - Добавление данных",
    "                          3 - Выход в главное меню",
    "                          =>",
};

void expect_menu(const Harness& h) {
  // The title is compared letter for letter, including the two Latin p letters in its first word.
  // Its 20 characters start at column 30, which centres them in 80.
  EXPECT_EQ(h.text(0, 30, 20), "Коppектировка данных");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(interior(h, 9 + i), line(kMenu[i])) << "menu row " << i;
}

// Everything in the interior but the menu rows is blank.
void expect_only_menu(const Harness& h) {
  expect_menu(h);
  // The window is 25 rows high and its frame takes two, which leaves interior rows 0 to 22.
  for (int r = 0; r < 23; ++r) {
    if (r >= 9 && r <= 12) continue;
    EXPECT_EQ(interior(h, r), line("")) << "interior row " << r;
  }
}

TEST(CorrectionMenu, OpensWithToneAndShowsTheThreeChoices) {
  Harness h;
  open_main(h);
  // With no keys at all the run stops at the first prompt, so the screen is the menu exactly as it
  // opens.
  EXPECT_FALSE(run_menu(h));
  expect_only_menu(h);
  EXPECT_EQ(h.attr(0, 0), 0x30);
  // Column 35 falls inside the title, which is drawn in the same colour as the frame; the next
  // check looks at the text of the first choice.
  EXPECT_EQ(h.attr(0, 35), 0x30);
  EXPECT_EQ(h.attr(10, 30), 0x1A);
  EXPECT_EQ(h.console.window_count(), 2u);
  // The input starts right after the prompt.
  ASSERT_FALSE(h.term.cursors().empty());
  // The prompt is on interior row 12, hence screen row 13. Its 28 characters fill columns 1 to 28
  // behind the frame, so input starts at column 29.
  EXPECT_EQ(h.term.cursors().back(), (Position{13, 29}));
  EXPECT_EQ(h.term.tones(), (std::vector<ScriptedTerminal::Tone>{{220, 5}}));
}

TEST(CorrectionMenu, ChoiceThreeGoesBackAndLeavesTheScreenAsBefore) {
  // The choice is read as a number and not as a character, so spaces around it and a leading zero
  // still give 3.
  for (const char* keys : {"3<Enter>", " 3<Enter>", "3 <Enter>", "03<Enter>"}) {
    SCOPED_TRACE(keys);
    Harness h;
    open_main(h);
    base_append(h.bases.applicants, kIvanovRecord);
    // Taken before the menu opens, so the comparison covers the whole screen and shows that
    // closing the menu restores what lay beneath.
    const Screen before = h.console.screen();
    h.type(keys);
    EXPECT_TRUE(run_menu(h));
    EXPECT_EQ(h.console.window_count(), 1u);
    EXPECT_EQ(h.console.screen(), before);
    EXPECT_EQ(records(h.bases.applicants), std::vector<ApplicantRecord>{kIvanovRecord});
  }
}

TEST(CorrectionMenu, OutOfRangeChoiceClearsTheWindowAndAsksAgain) {
  // These all parse as 16-bit integers, 32767 being the largest, but lie outside 1 to 3. They take
  // another path than text that is no number: the window is cleared, and nothing typed remains.
  for (const char* keys : {"0<Enter>", "4<Enter>", "-1<Enter>", "32767<Enter>"}) {
    SCOPED_TRACE(keys);
    Harness h;
    open_main(h);
    h.type(keys);
    EXPECT_FALSE(run_menu(h));
    expect_only_menu(h);
    // Showing the menu again does not sound the opening tone a second time.
    EXPECT_EQ(h.term.tones().size(), 1u);
    EXPECT_EQ(h.console.window_count(), 2u);
  }
}

TEST(CorrectionMenu, RejectedEntryWritesTheMenuOverTheTypedText) {
  struct Case {
    const char* keys;
    const char* left_on_prompt;
  };
  // None of these yields a number: letters, an entry left with Esc, an empty entry, a plus sign,
  // and two numbers in one entry. The menu is written again on the same rows without clearing, so
  // whatever was typed after the prompt remains visible.
  for (const Case& c : {Case{"x<Enter>", "x"}, Case{"ab<Esc>", "ab"}, Case{"<Enter>", ""},
                        Case{"+3<Enter>", "+3"}, Case{"1 2<Enter>", "1 2"}}) {
    SCOPED_TRACE(c.keys);
    Harness h;
    open_main(h);
    h.type(c.keys);
    EXPECT_FALSE(run_menu(h));
    EXPECT_EQ(interior(h, 12), line(kMenu[3] + c.left_on_prompt));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(interior(h, 9 + i), line(kMenu[i]));
    EXPECT_EQ(h.term.tones().size(), 1u);
  }
}

// ---- The entry form ----

const std::vector<std::string> kFormPrompts = {
    "  Введите порядковый номер абитурьента   : ", "  Введите фамилию                        : ",
    "  Введите имя                            : ", "  Введите отчество                       : ",
    "  Введите пол                            : ", "  Введите номер экзаменационного листа   : ",
    "          За первый                   : ",    "          За второй                   : ",
    "          За третий                   : ",
};
// The interior rows of the nine prompts of an applicant typed on a cleared window.
constexpr int kPromptRows[] = {1, 3, 5, 7, 9, 11, 15, 17, 19};

TEST(EntryForm, OneApplicantTypedThroughTheForm) {
  // Stopped before the last Enter: the whole form stands on the entry window.
  Harness h;
  open_main(h);
  std::string keys = "2<Enter>" + applicant_keys(kIvanov);
  // Cutting the seven characters of the last Enter leaves the third mark typed but not confirmed.
  keys.resize(keys.size() - std::string("<Enter>").size());
  h.type(keys);
  EXPECT_FALSE(run_menu(h));
  EXPECT_EQ(h.text(0, 32, 17), "Ввод новых данных");
  EXPECT_EQ(h.attr(0, 0), 0x30);
  EXPECT_EQ(h.attr(2, 2), 0x1A);
  // The main window, the menu and the entry form are open together.
  EXPECT_EQ(h.console.window_count(), 3u);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(interior(h, kPromptRows[i]), line(kFormPrompts[i] + kIvanov[i]));
  }
  // The heading of the marks takes no answer, which is why the prompt rows jump from 11 to 15.
  EXPECT_EQ(interior(h, 13), line("  Введите оценки за экзамены  -"));
  // Together with the nine prompt rows and the heading on row 13, these thirteen rows make up the
  // 23 of the interior.
  for (int r : {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 21, 22}) {
    EXPECT_EQ(interior(h, r), line("")) << "interior row " << r;
  }
  // Nothing reaches the base before the last answer is confirmed.
  EXPECT_TRUE(h.bases.applicants.empty());
  // The form opens without a tone of its own.
  EXPECT_EQ(h.term.tones().size(), 1u);
}

TEST(EntryForm, ApplicantIsStoredBeforeTheQuestion) {
  Harness h;
  open_main(h);
  h.type("2<Enter>" + applicant_keys(kIvanov));
  EXPECT_FALSE(run_menu(h));
  // The frame of the question starts at column 18 and its text at column 19, 38 characters wide,
  // so the expected texts are padded to that width.
  EXPECT_EQ(h.text(6, 35, 6), "Вопрос");
  EXPECT_EQ(h.attr(6, 18), 0x78);
  EXPECT_EQ(h.attr(7, 19), 0x2B);
  EXPECT_EQ(h.text(9, 19, 38), padded("  Продолжить процесс ввода данных? ", 38));
  EXPECT_EQ(h.text(11, 19, 38), padded("             [Д]а/[Н]ет", 38));
  // No answer has been given yet, so the record does not depend on how the question is answered.
  EXPECT_EQ(records(h.bases.applicants), std::vector<ApplicantRecord>{kIvanovRecord});
}

TEST(EntryForm, CapitalEnEndsWithTheReminderAndBackToTheMenu) {
  const ApplicantRecord earlier =
      applicant("number"_f = 1, "surname"_f = "Петров", "first_name"_f = "Пётр", "sex"_f = "м",
                "sheet_number"_f = 1, "mark1"_f = 2, "mark2"_f = 3, "mark3"_f = 4);
  // The answer to the question is a single key with no Enter after it. The three blocks below run
  // the same keys a little further each time: up to the reminder, back to the menu, and out of the
  // menu.
  const std::string keys = "2<Enter>" + applicant_keys(kIvanov) + "Н";
  {
    Harness h;
    open_main(h);
    base_append(h.bases.applicants, earlier);
    h.type(keys);
    EXPECT_FALSE(run_menu(h));
    EXPECT_EQ(h.text(6, 31, 14), "Предупреждение");
    EXPECT_EQ(h.text(8, 19, 38), padded("        Не забудьте сохранить ", 38));
    EXPECT_EQ(h.text(9, 19, 38), padded("        вновь введеные данные!", 38));
    EXPECT_EQ(h.text(11, 19, 38), padded("       Нажмите на любую клавишу", 38));
    // Under the reminder the entry window was cleared by the question.
    EXPECT_EQ(h.text(0, 32, 17), "Ввод новых данных");
    EXPECT_EQ(interior(h, 1), line(""));
  }
  {
    Harness h;
    open_main(h);
    base_append(h.bases.applicants, earlier);
    h.type(keys + "<Esc>");
    EXPECT_FALSE(run_menu(h));
    // One key closes both the reminder and the entry form, and the menu stands on a cleared window
    // again.
    EXPECT_EQ(h.console.window_count(), 2u);
    expect_only_menu(h);
  }
  {
    Harness h;
    open_main(h);
    base_append(h.bases.applicants, earlier);
    h.type(keys + "<Esc>3<Enter>");
    EXPECT_TRUE(run_menu(h));
    EXPECT_EQ(records(h.bases.applicants), (std::vector<ApplicantRecord>{earlier, kIvanovRecord}));
    // Coming back from the form does not sound the menu's tone again.
    EXPECT_EQ(h.term.tones().size(), 1u);
  }
}

TEST(EntryForm, OnlyTheCapitalEnEndsTheForm) {
  struct Case {
    const char* answer;
    bool ends;
  };
  // The answer is matched exactly: the small letter, the Latin letters that look or sound alike,
  // Enter and Esc all lead to another applicant.
  for (const Case& c :
       {Case{"Н", true}, Case{"н", false}, Case{"Д", false}, Case{"N", false}, Case{"n", false},
        Case{"Y", false}, Case{"<Enter>", false}, Case{"<Esc>", false}}) {
    SCOPED_TRACE(c.answer);
    Harness h;
    open_main(h);
    h.type("2<Enter>" + applicant_keys(kIvanov) + c.answer);
    EXPECT_FALSE(run_menu(h));
    // Even Esc at the question does not take back the applicant just typed.
    EXPECT_EQ(records(h.bases.applicants), std::vector<ApplicantRecord>{kIvanovRecord});
    if (c.ends) {
      EXPECT_EQ(h.text(6, 31, 14), "Предупреждение");
    } else {
      // A fresh applicant on the cleared entry window.
      EXPECT_EQ(interior(h, 1), line(kFormPrompts[0]));
      for (int r = 2; r < 23; ++r) EXPECT_EQ(interior(h, r), line("")) << "interior row " << r;
      EXPECT_EQ(h.text(0, 32, 17), "Ввод новых данных");
    }
  }
}

TEST(EntryForm, ApplicantsOfOneRunAreStoredInTheOrderTyped) {
  Harness h;
  open_main(h);
  // The first two applicants are followed by answers that continue, a capital and a small letter.
  // The capital En ends the form, x dismisses the reminder, and 3 leaves the menu.
  h.type("2<Enter>" + applicant_keys({"1", "Аа", "Бб", "Вв", "ж", "10", "1", "2", "3"}) + "Д" +
         applicant_keys({"2", "Гг", "Дд", "Ее", "м", "20", "4", "5", "6"}) + "н" +
         applicant_keys({"3", "Жж", "Зз", "Ии", "ж", "30", "7", "8", "9"}) + "Н" + "x" +
         "3<Enter>");
  EXPECT_TRUE(run_menu(h));
  EXPECT_EQ(records(h.bases.applicants),
            (std::vector<ApplicantRecord>{
                applicant("number"_f = 1, "surname"_f = "Аа", "first_name"_f = "Бб",
                          "patronymic"_f = "Вв", "sex"_f = "ж", "sheet_number"_f = 10,
                          "mark1"_f = 1, "mark2"_f = 2, "mark3"_f = 3),
                applicant("number"_f = 2, "surname"_f = "Гг", "first_name"_f = "Дд",
                          "patronymic"_f = "Ее", "sex"_f = "м", "sheet_number"_f = 20,
                          "mark1"_f = 4, "mark2"_f = 5, "mark3"_f = 6),
                applicant("number"_f = 3, "surname"_f = "Жж", "first_name"_f = "Зз",
                          "patronymic"_f = "Ии", "sex"_f = "ж", "sheet_number"_f = 30,
                          "mark1"_f = 7, "mark2"_f = 8, "mark3"_f = 9)}));
  int reminders = 0;
  // Walks through the screens the terminal recorded. A single match shows that the reminder comes
  // at the end of the run and not after each applicant.
  for (const Screen& s : h.term.screens()) {
    if (s.row_utf8(6).find("Предупреждение") != std::string::npos) ++reminders;
  }
  EXPECT_EQ(reminders, 1);
}

TEST(EntryForm, FailedReadDropsOnlyTheApplicantBeingTyped) {
  // Keys that end the applicant at one prompt, and the interior row where the next
  // applicant's first prompt then stands: below the text already there, no clearing.
  struct Case {
    const char* name;
    int failing_prompt;
    const char* keys;
    const char* left_on_screen;
    // The row depends on the key that ended the answer. After Enter the next prompt stands two
    // rows below the failed one, after Esc one row below: the third mark is on row 19, so the next
    // number is asked on row 21 or on row 20.
    int next_prompt_row;
  };
  const Case cases[] = {
      {"number not an integer", 0, "abc<Enter>", "abc", 3},
      {"number beyond 16 bits", 0, "32768<Enter>", "32768", 3},
      {"Esc at the surname", 1, "Ив<Esc>", "Ив", 4},
      {"Esc at the sex", 4, "<Esc>", "", 10},
      {"sheet number 12a", 5, "12a<Enter>", "12a", 13},
      {"first mark abc", 6, "abc<Enter>", "abc", 17},
      {"third mark 32768", 8, "32768<Enter>", "32768", 21},
      {"Esc at the third mark", 8, "4<Esc>", "4", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    open_main(h);
    const ApplicantRecord earlier = applicant("number"_f = 3, "surname"_f = "Сидоров");
    base_append(h.bases.applicants, earlier);
    std::string keys = "2<Enter>";
    // Valid answers lead up to the prompt that is to fail, so a partly filled applicant exists
    // when the bad answer arrives.
    for (int i = 0; i < c.failing_prompt; ++i) keys += kIvanov[i] + "<Enter>";
    keys += c.keys;
    h.type(keys);
    EXPECT_FALSE(run_menu(h));
    EXPECT_EQ(interior(h, kPromptRows[c.failing_prompt]),
              line(kFormPrompts[c.failing_prompt] + c.left_on_screen));
    EXPECT_EQ(interior(h, c.next_prompt_row), line(kFormPrompts[0]));
    // The answers already accepted for the broken applicant are discarded, and the record stored
    // earlier is untouched.
    EXPECT_EQ(records(h.bases.applicants), std::vector<ApplicantRecord>{earlier});
    EXPECT_EQ(h.term.tones().size(), 1u);

    // The next applicant is typed on below, scrolling the window, and is stored alone.
    Harness again;
    open_main(again);
    base_append(again.bases.applicants, earlier);
    again.type(keys + applicant_keys({"7", "Новиков", "Н", "Н", "м", "77", "1", "1", "1"}) +
               "Н<Enter>3<Enter>");
    EXPECT_TRUE(run_menu(again));
    // The new applicant carries its own values throughout, so nothing typed for the abandoned one
    // has leaked into it.
    EXPECT_EQ(records(again.bases.applicants),
              (std::vector<ApplicantRecord>{
                  earlier, applicant("number"_f = 7, "surname"_f = "Новиков", "first_name"_f = "Н",
                                     "patronymic"_f = "Н", "sex"_f = "м", "sheet_number"_f = 77,
                                     "mark1"_f = 1, "mark2"_f = 1, "mark3"_f = 1)}));
  }
}

TEST(EntryForm, FormScrollsWhenItReachesTheBottom) {
  Harness h;
  open_main(h);
  // A rejected third mark puts the next number prompt on row 21; its surname prompt then
  // needs two more rows and the window scrolls up by one.
  std::string keys = "2<Enter>";
  for (int i = 0; i < 8; ++i) keys += kIvanov[i] + "<Enter>";
  keys +=
      "x<Enter>"
      "8<Enter>";
  h.type(keys);
  EXPECT_FALSE(run_menu(h));
  // The number prompt was written on row 21 and its surname prompt belongs on row 23, one past the
  // last row, 22. Scrolling by one puts them on rows 20 and 22, and the rejected third mark moves
  // from row 19 to row 18.
  EXPECT_EQ(interior(h, 20), line(kFormPrompts[0] + "8"));
  EXPECT_EQ(interior(h, 22), line(kFormPrompts[1]));
  EXPECT_EQ(interior(h, 18), line(kFormPrompts[8] + "x"));
  // The frame is not scrolled away.
  EXPECT_EQ(h.text(0, 32, 17), "Ввод новых данных");
  EXPECT_EQ(h.text(24, 0, 1), "└");
}

TEST(EntryForm, AnswersAreStoredExactlyAsTyped) {
  // The longest text a field accepts; the last case types one character more and expects exactly
  // this.
  const std::string long_name(127, 'a');
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    ApplicantRecord expected;
  };
  ApplicantRecord controls;
  controls.number = 0;
  // The keys and the bytes they insert: Tab gives a tab, Ctrl-Enter a line feed, Ctrl-P 0x10 and
  // Ctrl-U 0x15. They become part of the text and do not end the answer.
  controls.full_name = {"\t", std::string("a\nb"), "\x10\x15"};
  controls.sex = "\t\n\x10\x15";
  ApplicantRecord high_bytes;
  // Raw bytes above 0x7F have to reach the record unchanged.
  high_bytes.full_name.surname = "\xB0\xDB\xF0\xFF";
  ApplicantRecord long_texts;
  long_texts.number = 5;
  long_texts.full_name = {long_name, long_name, long_name};
  long_texts.sex = long_name;
  // Numbers and texts treat spaces differently: " 5 " is stored as 5, while " Иванов" keeps its
  // space. For numbers, -0 becomes 0, 007 becomes 7, and both ends of the 16-bit range are
  // accepted.
  const Case cases[] = {
      {"empty texts", {"0", "", "", "", "", "0", "0", "0", "0"}, applicant("number"_f = 0)},
      {"spaces kept",
       {" 5 ", " Иванов", "Иван ", "  ", " ", "-0", "-32768", "32767", "007"},
       applicant("number"_f = 5, "surname"_f = " Иванов", "first_name"_f = "Иван ",
                 "patronymic"_f = "  ", "sex"_f = " ", "mark1"_f = -32768, "mark2"_f = 32767,
                 "mark3"_f = 7)},
      {"mixed case and Latin",
       {"-1", "McDonald", "ИВАН", "o'Neil", "F", "-5", "-1", "-2", "-3"},
       applicant("number"_f = -1, "surname"_f = "McDonald", "first_name"_f = "ИВАН",
                 "patronymic"_f = "o'Neil", "sex"_f = "F", "sheet_number"_f = -5, "mark1"_f = -1,
                 "mark2"_f = -2, "mark3"_f = -3)},
      {"control characters the editor inserts",
       {"0", "<Tab>", "a<C-Enter>b", "<C-p><C-u>", "<Tab><C-Enter><C-p><C-u>", "0", "0", "0", "0"},
       controls},
      {"upper half bytes",
       {"0", "<xB0><xDB><xF0><xFF>", "", "", "", "0", "0", "0", "0"},
       high_bytes},
      // The 128th character of each text is ignored by the editor.
      {"127 characters",
       {"5", long_name + "b", long_name + "b", long_name + "b", long_name + "b", "0", "0", "0",
        "0"},
       long_texts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    open_main(h);
    h.type("2<Enter>" + applicant_keys(c.answers) + "Н<Enter>3<Enter>");
    EXPECT_TRUE(run_menu(h));
    EXPECT_EQ(records(h.bases.applicants), std::vector<ApplicantRecord>{c.expected});
  }
}

TEST(EntryForm, AnApplicantNumberAlreadyInTheBaseGivesTwoRecords) {
  Harness h;
  open_main(h);
  const ApplicantRecord first = applicant(
      "number"_f = 12, "surname"_f = "Петров", "first_name"_f = "Пётр", "patronymic"_f = "Петрович",
      "sex"_f = "м", "sheet_number"_f = 1, "mark1"_f = 3, "mark2"_f = 3, "mark3"_f = 3);
  const ApplicantRecord other =
      applicant("number"_f = 40, "surname"_f = "Орлова", "first_name"_f = "Ольга", "sex"_f = "ж",
                "sheet_number"_f = 2, "mark1"_f = 5, "mark2"_f = 5, "mark3"_f = 5);
  base_append(h.bases.applicants, first);
  base_append(h.bases.applicants, other);
  h.type("2<Enter>" + applicant_keys(kIvanov) + "Н<Enter>3<Enter>");
  EXPECT_TRUE(run_menu(h));
  // The form does not look for an existing number 12. The new record goes to the end, and the
  // older one stays as it was.
  EXPECT_EQ(records(h.bases.applicants),
            (std::vector<ApplicantRecord>{first, other, kIvanovRecord}));
}

TEST(MainMenu, ChoicesOneAndTwoReachTheMaintenanceCommands) {
  Harness h;
  open_main(h);
  base_append(h.bases.applicants, kIvanovRecord);
  // Add one applicant, go back, delete the earlier one by surname, leave.
  h.type("1<Enter>2<Enter>" +
         applicant_keys({"13", "Смирнова", "Анна", "", "ж", "13", "5", "5", "5"}) +
         "Н<Enter>3<Enter>2<Enter>2<Enter>Иванов<Enter><Enter>7<Enter>");
  // After the form, the script picks deletion with 2, selection by surname with another 2, types
  // the surname, dismisses the report with Enter and leaves the main menu with 7.
  EXPECT_TRUE(h.run([&] { test::main_menu(h.console, h.bases); }));
  EXPECT_EQ(records(h.bases.applicants),
            std::vector<ApplicantRecord>{applicant(
                "number"_f = 13, "surname"_f = "Смирнова", "first_name"_f = "Анна", "sex"_f = "ж",
                "sheet_number"_f = 13, "mark1"_f = 5, "mark2"_f = 5, "mark3"_f = 5)});
  // Each command sounded its menu tone once.
  EXPECT_EQ(h.term.tones(), (std::vector<ScriptedTerminal::Tone>{{220, 5}, {220, 5}}));
  EXPECT_EQ(h.console.window_count(), 1u);
}

}  // namespace
}  // namespace applicants
