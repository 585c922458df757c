// The command line in the user's language: Russian from the catalogue for ru_RU.UTF-8,
// English for C, and nothing but the messages changed by the locale.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/harness.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"

namespace applicants::cli {
namespace {

using Outcome = test::ProgramOutcome;

constexpr const char* kRussian = "ru_RU.UTF-8";

Outcome run_in(std::string language, std::vector<std::string> args) {
  test::ProgramRun run;
  run.language = std::move(language);
  return test::run_program(APPLICANTS_BINARY, std::move(args), run);
}

std::size_t columns(std::string_view utf8_line) {
  std::size_t n = 0;
  for (const char c : utf8_line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

class Messages : public testing::Test {
 protected:
  void SetUp() override {
    // Without the locale every Russian case would quietly see English.
    const std::string before = std::setlocale(LC_MESSAGES, nullptr);
    const bool installed = std::setlocale(LC_MESSAGES, kRussian) != nullptr;
    std::setlocale(LC_MESSAGES, before.c_str());
    ASSERT_TRUE(installed) << kRussian << " is not installed (make test-deps)";
  }
};

TEST_F(Messages, FollowTheLanguageTheUserNames) {
  test::TempDir dir;
  const std::string a = dir.path().string() + "/";
  dir.write("two.dat", test::cp("абитурьент(1,фио(\"Ив\",\"\",\"\"),\"\",0,оцен(0,0,0))\r\n"
                                "абитурьент(2,фио(\"Пе\",\"\",\"\"),\"\",0,оцен(0,0,0))\r\n"));
  dir.write("bad.dat", test::cp("абитурьент(1,фио(\"Ив\",\"\",\"\"),\"\",0,оцен(0,0,0)\r\n"));
  struct Case {
    const char* language;
    std::vector<std::string> args;
    int status;
    std::string out, err;  // "": that stream is to be empty
  };
  const Case cases[] = {
      {"C", {"--bogus"}, 2, "", "applicants: unknown option '--bogus' (try 'applicants --help')\n"},
      {kRussian,
       {"--bogus"},
       2,
       "",
       "applicants: неизвестный параметр '--bogus' (см. 'applicants --help')\n"},
      {kRussian,
       {"--export", "csv"},
       2,
       "",
       "applicants: --export csv требует FILE (см. 'applicants --help')\n"},
      {"C",
       {"--check", a + "none.dat"},
       3,
       a + "none.dat: error 1027: No such file or directory\n",
       ""},
      // The system's reason too, as UTF-8 however the locale's character type says nothing.
      {kRussian,
       {"--check", a + "none.dat"},
       3,
       a + "none.dat: ошибка 1027: Нет такого файла или каталога\n",
       ""},
      {kRussian,
       {"--check", a + "two.dat", a + "bad.dat"},
       85,
       a + "two.dat: 2 записи\n" + a +
           "bad.dat:1: ошибка 1109: в позиции 46 ожидалось \")\" после последнего поля\n",
       ""},
      // The store's reasons too, and the hint that follows one (exit status 1: a store).
      {kRussian,
       {"--check", "sqlite:" + a + "none.db"},
       1,
       "sqlite:" + a + "none.db: файла базы данных нет\n",
       ""},
      {kRussian,
       {"--store", "sqlite:" + a + "none.db"},
       1,
       "",
       "applicants: sqlite:" + a +
           "none.db: файла базы данных нет\n"
           "applicants: новый список создаётся только по просьбе: добавьте --create\n"},
      // The CSV header is an interface of its own, the same in every language.
      {kRussian,
       {"--export", "csv", a + "two.dat"},
       0,
       "number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\r\n"
       "1,Ив,,,,0,0,0,0\r\n2,Пе,,,,0,0,0,0\r\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.args[0]);
    const Outcome o = run_in(c.language, c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

// The PostgreSQL client's own Russian comes through whole: its catalogue is asked for
// UTF-8 too, though the character type stays C's.
TEST_F(Messages, TheClientLibrarysReasonsKeepTheirLetters) {
  const Outcome o = run_in(kRussian, {"--check", "postgresql://127.0.0.1:1/admissions"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("отказано"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find_first_of("?`"), std::string::npos) << o.out;
}

// A count takes the Russian form its number asks for, 21 as 1 and 12 as 5.
TEST_F(Messages, CountsTakeTheirPluralForm) {
  test::TempDir dir;
  const std::string line = test::cp("абитурьент(1,фио(\"Ив\",\"\",\"\"),\"\",0,оцен(0,0,0))\r\n");
  const std::pair<int, const char*> cases[] = {
      {1, "1 запись"},   {2, "2 записи"},   {5, "5 записей"}, {12, "12 записей"},
      {21, "21 запись"}, {22, "22 записи"}, {0, "0 записей"},
  };
  for (const auto& [n, words] : cases) {
    SCOPED_TRACE(n);
    std::string file;
    for (int i = 0; i < n; ++i) file += line;
    dir.write("n.dat", file);
    const std::string path = dir.path().string() + "/n.dat";
    EXPECT_EQ(run_in(kRussian, {"--check", path}).out, path + ": " + words + "\n");
  }
}

// The CSV header stays the interface; the workbook's header row is for people to read.
TEST_F(Messages, TheWorkbooksHeaderRowIsInTheUsersLanguage) {
  test::TempDir dir;
  const std::string a = dir.path().string() + "/";
  dir.write("bit.dat", test::cp("абитурьент(1,фио(\"Ив\",\"\",\"\"),\"\",0,оцен(0,0,0))\r\n"));
  struct Case {
    const char* language;
    std::vector<std::string> header;
  };
  const Case cases[] = {
      {"C", {"number", "surname", "first_name", "patronymic", "sex", "sheet_number", "mark1"}},
      {kRussian, {"Номер", "Фамилия", "Имя", "Отчество", "Пол", "Номер листа", "Оценка 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const std::string book = a + c.language + ".xlsx";
    ASSERT_EQ(run_in(c.language, {"--export", "xlsx", "-o", book, a + "bit.dat"}).status, 0);
    const Outcome sheet = test::run_program(
        "/usr/bin/python3",
        {"-c",
         "import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("
         "'xl/worksheets/sheet1.xml').decode())",
         book});
    std::size_t at = 0;
    for (const std::string& word : c.header) {
      at = sheet.out.find("<t>" + word + "</t>", at);
      EXPECT_NE(at, std::string::npos) << word << " in " << sheet.out;
    }
  }
}

TEST_F(Messages, HelpAndVersionInEitherLanguageFitTheTerminal) {
  struct Case {
    const char* language;
    std::string_view usage, help_line;
  };
  const Case cases[] = {
      {"C", "Usage: applicants\n", "  -h, --help              show this help and exit\n"},
      {kRussian, "Использование: applicants\n",
       "  -h, --help              показать эту справку и выйти\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const Outcome help = run_in(c.language, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(c.usage)) << help.out;
    EXPECT_NE(help.out.find(c.help_line), std::string::npos) << help.out;
    std::size_t start = 0;
    for (std::size_t end; (end = help.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string_view line = std::string_view(help.out).substr(start, end - start);
      EXPECT_LE(columns(line), 80U) << line;
    }
  }
  EXPECT_NE(run_in(kRussian, {"--version"}).out.find("\nЛицензия: MIT "), std::string::npos);
  // Run where it was built, the program finds the build tree's catalogues by itself.
  test::ProgramRun own;
  own.language = kRussian;
  own.own_catalogues = true;
  EXPECT_TRUE(test::run_program(APPLICANTS_BINARY, {"--help"}, own)
                  .out.starts_with("Использование: applicants\n"));
}

}  // namespace
}  // namespace applicants::cli
