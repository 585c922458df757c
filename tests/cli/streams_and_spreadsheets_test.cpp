// The tools with what spreadsheets and pipelines hand them: standard input, FIFOs with slow
// writers, fields without end, exports for spreadsheets and workbooks read back by other
// programs (python's zipfile, LibreOffice where it is installed).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/data_files.hpp"
#include "base/file_fixture.hpp"
#include "base/record_format.hpp"
#include "cli/command_line.hpp"
#include "cli/data_file_tools.hpp"
#include "cli/tools.hpp"
#include "cli/xlsx_export.hpp"
#include "support/harness.hpp"

namespace applicants::cli {
namespace {

using test::applicant;
using test::operator""_f;
using test::cp;
using namespace std::chrono_literals;

const std::string kApplicantHeader =
    "number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\r\n";
const std::string kStudentLine = cp("студент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),101,14)\r\n");

// Writes `bytes` into a pipe on a thread of its own, after `delay`, and closes its end; a
// reader that stops early makes the write end with EPIPE, not the test with SIGPIPE.
class Writer {
 public:
  // Into the write end `fd` of a pipe.
  Writer(int fd, std::string bytes, std::chrono::milliseconds delay = 0ms)
      : thread_([this, fd, bytes = std::move(bytes), delay] { run(fd, bytes, delay); }) {}
  // Into the FIFO `path`, opened once a reader has it open.
  Writer(std::string path, std::string bytes, std::chrono::milliseconds delay)
      : thread_([this, path = std::move(path), bytes = std::move(bytes), delay] {
          std::this_thread::sleep_for(delay);
          run(::open(path.c_str(), O_WRONLY), bytes, 0ms);
        }) {}
  ~Writer() { join(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // How much got through, once done.
  std::size_t join() {
    if (thread_.joinable()) thread_.join();
    return written_;
  }

 private:
  void run(int fd, const std::string& bytes, std::chrono::milliseconds delay) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::this_thread::sleep_for(delay);
    while (written_ < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + written_, bytes.size() - written_);
      if (n <= 0) break;
      written_ += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

  std::size_t written_ = 0;
  std::thread thread_;
};

class StreamsAndSpreadsheets : public test::FileTest {
 protected:
  struct Result {
    int status;
    std::string out, err;
  };
  // The tools as main() runs them, with `input` as their standard input.
  Result run(std::vector<std::string_view> args, int input = -1) {
    std::ostringstream out, err;
    Streams streams{out, err, false, input};
    const int status = run_command(parse_command_line(args), streams, layer_);
    return {status, out.str(), err.str()};
  }
  // The same with `bytes` arriving through a pipe on standard input.
  Result run_piped(std::vector<std::string_view> args, const std::string& bytes,
                   std::chrono::milliseconds delay = 0ms) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    Writer writer(ends[1], bytes, delay);
    Result r = run(std::move(args), ends[0]);
    ::close(ends[0]);
    return r;
  }
  FileLayer& layer_ = posix_file_layer();
};

TEST_F(StreamsAndSpreadsheets, StandardInputAndFifosAreReadToTheirEnd) {
  const std::string applicant_line =
      cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n");
  const std::string csv = kApplicantHeader + "1,Иванов,Иван,Иванович,м,101,5,4,5\r\n";
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  struct Case {
    std::string what;
    std::vector<std::string_view> args;
    std::string input;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {"check", {"--check", "-"}, applicant_line + applicant_line, "-: 2 records\n", ""},
      {"check of a student file", {"--check", "-"}, kStudentLine, "-: 1 record\n", ""},
      {"check of a faulty file",
       {"--check", "-"},
       kStudentLine + applicant_line,
       "-:2: error 1107: expected the name студент at column 1\n",
       ""},
      {"export", {"--export", "csv", "-"}, applicant_line, csv, ""},
      {"import",
       {"--import", "csv", "-", "bit.dat"},
       csv,
       "",
       "applicants: bit.dat: 1 record written\n"},
  };
  for (const auto& c : cases) {
    for (const bool fifo : {false, true}) {
      SCOPED_TRACE(c.what + (fifo ? " from a FIFO whose writer comes late" : " from a pipe"));
      std::vector<std::string_view> args = c.args;
      for (auto& a : args) a = a == "-" && fifo ? "fifo" : a;
      Result r;
      if (fifo) {
        Writer writer(std::string("fifo"), c.input, 100ms);
        r = run(args);
      } else {
        r = run_piped(args, c.input, 50ms);
      }
      std::string out = c.out, err = c.err;
      if (fifo && out.starts_with("-")) out.replace(0, 1, "fifo");
      EXPECT_EQ(r.out, out);
      EXPECT_EQ(r.err, err);
    }
  }
  EXPECT_EQ(read_file("bit.dat"), applicant_line);
}

// A stream is refused for a line too long as soon as the line is past the limit, but with
// the outcome a file by name has: lines at the limit, with or without their CR, before or
// after an earlier fault, across the blocks the stream is read in, of either kind.
TEST_F(StreamsAndSpreadsheets, AStreamMeetsTheLineLimitAsAFileByNameDoes) {
  const std::string applicant =
      cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n");
  const std::string bad = cp("абитурьент(1,фио(\"a\",\"b\",\"c\"),\"d\",2,оцен(3,4,5)\r\n");
  // Enough lines before the long one that it starts in a later block than the first.
  std::string many;
  while (many.size() < 300'000) many += applicant;
  std::string many_students;
  while (many_students.size() < 300'000) many_students += kStudentLine;
  for (const std::string& before : {std::string(), applicant, bad, many, many_students}) {
    for (const std::size_t length : {kMaxFileLine - 1, kMaxFileLine, kMaxFileLine + 1,
                                     kMaxFileLine + 2, kMaxFileLine + 3, 3 * kMaxFileLine}) {
      for (const char* end : {"\r\n", "\n", "\r", ""}) {
        SCOPED_TRACE(testing::Message() << before.size() << " bytes before a line of " << length
                                        << " bytes ending in " << std::strlen(end));
        const std::string bytes = before + std::string(length, 'x') + end + applicant;
        write_file("file.dat", bytes);
        const Result named = run({"--check", "file.dat"});
        const Result piped = run_piped({"--check", "-"}, bytes);
        EXPECT_EQ(piped.status, named.status);
        EXPECT_EQ("file.dat" + piped.out.substr(1), named.out);
      }
    }
  }
}

TEST_F(StreamsAndSpreadsheets, APipedImportOfManyBlocksGivesTheFileAnExportWouldGive) {
  // More than the import holds at a time, so the rows run across its refills.
  ApplicantBase base;
  for (int i = 0; i < 250000; ++i) {
    const auto n = static_cast<std::int16_t>(i % 30000);
    base_append(base,
                applicant("number"_f = n, "surname"_f = i % 7 == 0 ? "Ив\"анов, мл." : "Иванов",
                          "first_name"_f = "Иван",
                          "patronymic"_f = i % 5 == 0 ? "две\nстроки" : "Иванович", "sex"_f = "м",
                          "sheet_number"_f = n, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5));
  }
  ASSERT_TRUE(base_save(base, "bit.dat").ok());
  const Result exported = run({"--export", "csv", "bit.dat"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  ASSERT_GT(exported.out.size(), std::size_t{12} << 20);
  const Result imported = run_piped({"--import", "csv", "-", "copy.dat"}, exported.out);
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err, "applicants: copy.dat: 250000 records written\n");
  EXPECT_TRUE(read_file("copy.dat") == read_file("bit.dat"));
}

TEST_F(StreamsAndSpreadsheets, AFieldIsReadNoFurtherThanTheLongestLineOfADataFile) {
  // 64 MiB in one quoted field and in one plain field: refused where the field starts, and
  // the reading stops there, so most of it is never taken from the pipe.
  const std::size_t big = std::size_t{64} << 20;
  for (const bool quoted : {true, false}) {
    SCOPED_TRACE(quoted ? "quoted" : "plain");
    std::string input = kApplicantHeader + "1,a,b," + (quoted ? "\"" : "");
    input.append(big, 'x');
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Writer writer(ends[1], input);
    const Result r = run({"--import", "csv", "-", "bit.dat"}, ends[0]);
    ::close(ends[0]);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "-:2:7: a field longer than 43799 bytes\n");
    EXPECT_LT(writer.join(), big / 2);
  }
  EXPECT_FALSE(exists("bit.dat"));
}

TEST_F(StreamsAndSpreadsheets, ImportRefusesLettersLostToQuestionMarksUnlessAllowed) {
  // As LibreOffice saves the CSV with its default settings in a locale without Cyrillic.
  const std::string lost = "1,??????,????,????????,?,101,5,4,5\r\n";
  const std::string kept = "2,Smith,John,Who?,m,102,5,4,5\r\n";
  std::string many = kApplicantHeader;
  for (int i = 0; i < 12; ++i) many += "1,Ив??нов,a,b,м,101,5,4,5\r\n";
  const std::string lost_texts =
      " hold '?' where a letter would stand, on lines 2 and 4: the CSV was likely saved in a "
      "code page without Cyrillic letters";
  const std::string refusal =
      "; save it as UTF-8 (man applicants), or give "
      "--allow-question-marks to import it as it is; nothing written\n";
  struct Case {
    std::string what, csv;
    std::vector<std::string_view> options;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"letters lost",
       kApplicantHeader + lost + kept + lost,
       {},
       1,
       "applicants: in.csv: 8 texts in 2 records" + lost_texts + refusal},
      {"letters lost, a dry run",
       kApplicantHeader + lost + kept + lost,
       {"--dry-run"},
       1,
       "applicants: in.csv: 8 texts in 2 records" + lost_texts + refusal},
      {"letters lost, allowed",
       kApplicantHeader + lost + kept + lost,
       {"--allow-question-marks"},
       0,
       "applicants: out.dat: 3 records written\napplicants: warning: 8 texts in 2 records" +
           lost_texts + " (imported as they are: --allow-question-marks)\n"},
      // Inside a word, a '?' after another stands for a letter; a quoted field is read the
      // same as a plain one.
      {"two in a word",
       kApplicantHeader + kept + "3,\"Ив??\nнов\",a,b,м,101,5,4,5\r\n",
       {},
       1,
       "applicants: in.csv: 1 text in 1 record holds '?' where a letter would stand, on line 3: "
       "the CSV was likely saved in a code page without Cyrillic letters" +
           refusal},
      {"more than ten lines",
       many,
       {},
       1,
       "applicants: in.csv: 12 texts in 12 records hold '?' where a letter would stand, on lines "
       "2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 2 more: the CSV was likely saved in a code page "
       "without Cyrillic letters" +
           refusal},
      {"a question", kApplicantHeader + kept, {}, 0, "applicants: out.dat: 1 record written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("in.csv", c.csv);
    std::vector<std::string_view> args = {"--import", "csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"in.csv", "out.dat"});
    const Result r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(exists("out.dat"), c.status == 0);
    ::unlink("out.dat");
  }

  // A dry run refuses what the import refuses, and writes nothing either way.
  write_file("bad.csv", kApplicantHeader + "1,a,b,c,m,x,5,4,5\r\n");
  const Result r = run({"--import", "csv", "--dry-run", "bad.csv", "new.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "bad.csv:2:11: expected an integer in -32768..32767 for sheet_number, not 'x'\n");
  EXPECT_FALSE(exists("new.dat"));
}

TEST_F(StreamsAndSpreadsheets, ImportRefusesRecordsOfTheOtherKindForTheProgramsOwnFiles) {
  const std::string students =
      "number,surname,first_name,patronymic,sheet_number,total\r\n1,Иванов,Иван,Иванович,101,"
      "14\r\n";
  const std::string applicants = kApplicantHeader + "1,Иванов,Иван,Иванович,м,101,5,4,5\r\n";
  write_file("students.csv", students);
  write_file("applicants.csv", applicants);
  ASSERT_EQ(::mkdir("dir", 0700), 0);
  struct Case {
    std::string in, out, err;
  };
  const std::vector<Case> cases = {
      {"students.csv", "bit.dat",
       "applicants: bit.dat: students.csv holds students (its header names total), and bit.dat "
       "is the program's file of applicants: name another file, or give --force to write it; "
       "nothing written\n"},
      {"applicants.csv", "dir/bstud.dat",
       "applicants: dir/bstud.dat: applicants.csv holds applicants, and bstud.dat is the "
       "program's file of students: name another file, or give --force to write it; nothing "
       "written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    Result r = run({"--import", "csv", c.in, c.out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(exists(c.out));
    r = run({"--import", "csv", "--dry-run", c.in, c.out});
    EXPECT_EQ(r.status, 1);
    r = run({"--import", "csv", "--force", c.in, c.out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists(c.out));
  }
  // Each kind to its own file, or to any other name, as ever.
  for (const auto& [in, out] :
       {std::pair{"students.csv", "bstud.dat"}, std::pair{"applicants.csv", "dir/bit.dat"},
        std::pair{"students.csv", "bit.dat.old"}}) {
    EXPECT_EQ(run({"--import", "csv", in, out}).status, 0) << out;
  }
}

TEST_F(StreamsAndSpreadsheets, CsvComesAndGoesInTheEncodingNamed) {
  // "Иванов,Иван,Пётр №1" in each encoding.
  const std::string utf8_row = "1,Иванов,Иван,Пётр №1,м,101,5,4,5\r\n";
  const std::string cp1251_row =
      "1,\xC8\xE2\xE0\xED\xEE\xE2,\xC8\xE2\xE0\xED,\xCF\xB8\xF2\xF0 \xB9"
      "1,\xEC,101,5,4,5\r\n";
  const std::string cp866_row = "1," + cp("Иванов,Иван,Пётр №1,м") + ",101,5,4,5\r\n";
  write_file("utf8.csv", kApplicantHeader + utf8_row);
  ASSERT_EQ(run({"--import", "csv", "utf8.csv", "expected.dat"}).status, 0);
  const std::string expected = read_file("expected.dat");
  write_file("cp1251.csv", kApplicantHeader + cp1251_row);
  write_file("cp866.csv", kApplicantHeader + cp866_row);
  // Far past the first blocks, where the reader meets it.
  std::string late = kApplicantHeader;
  for (int i = 0; i < 5000; ++i) late += "1,Smith,John,Jr.,m,102,5,4,5\r\n";
  write_file("late.csv", late + cp1251_row);

  struct Case {
    std::string file;
    std::string_view encoding;  // the one that reads it
    std::string err;
  };
  const std::vector<Case> refused = {
      {"cp1251.csv", "cp1251",
       "cp1251.csv:2:3: invalid UTF-8 (byte 0xC8): the file reads as Windows-1251 Cyrillic; "
       "import it with --encoding cp1251\n"},
      {"cp866.csv", "cp866",
       "cp866.csv:2:3: invalid UTF-8 (byte 0x88): the file reads as CP866 Cyrillic; import it "
       "with --encoding cp866\n"},
      {"late.csv", "cp1251",
       "late.csv:5002:3: invalid UTF-8 (byte 0xC8): the file reads as Windows-1251 Cyrillic; "
       "import it with --encoding cp1251\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.file);
    Result r = run({"--import", "csv", c.file, "out.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(exists("out.dat"));
    r = run({"--import", "csv", "--encoding", c.encoding, c.file, "out.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.file != "late.csv") {
      EXPECT_EQ(read_file("out.dat"), expected);
    }
    ::unlink("out.dat");
  }
  // Bytes that read as no language are named as the reader found them.
  write_file("binary.csv", kApplicantHeader + "1,\xB0\xB1,a,b,m,101,5,4,5\r\n");
  EXPECT_EQ(run({"--import", "csv", "binary.csv", "out.dat"}).err,
            "binary.csv:2:3: invalid UTF-8 (byte 0xB0)\n");
  // A byte Windows-1251 has no character for.
  write_file("bad1251.csv", kApplicantHeader + cp1251_row + "2,a\x98,b,c,m,102,5,4,5\r\n");
  Result r = run({"--import", "csv", "--encoding=cp1251", "bad1251.csv", "out.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "bad1251.csv:3: byte 0x98 is no character of cp1251\n");
  EXPECT_FALSE(exists("out.dat"));

  // The export in each, which imports back to the same file.
  for (const auto& [encoding, row] :
       {std::pair{"cp1251", cp1251_row}, std::pair{"cp866", cp866_row},
        std::pair{"utf-8", utf8_row}}) {
    SCOPED_TRACE(encoding);
    r = run({"--export", "csv", "--encoding", encoding, "expected.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kApplicantHeader + row);
    r = run({"--export", "csv", "--encoding", encoding, "-o", "out.csv", "expected.dat"});
    EXPECT_EQ(read_file("out.csv"), kApplicantHeader + row);
    r = run({"--import", "csv", "--encoding", encoding, "out.csv", "back.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("back.dat"), expected);
  }
  // A character Windows-1251 lacks: nothing written, not even a part.
  ApplicantBase base;
  base_append(base, applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                              "sex"_f = "м", "sheet_number"_f = 101, "mark1"_f = 5, "mark2"_f = 4,
                              "mark3"_f = 5));
  base_append(base, applicant("number"_f = 2, "surname"_f = "Иванов", "first_name"_f = "Иван",
                              "patronymic"_f = "╔═", "sex"_f = "м", "sheet_number"_f = 102,
                              "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5));
  ASSERT_TRUE(base_save(base, "box.dat").ok());
  write_file("out.csv", "old");
  for (const std::string_view output : {"out.csv", "-"}) {
    r = run({"--export", "csv", "--encoding", "cp1251", "-o", output, "box.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "box.dat:2: the patronymic holds '╔', which cp1251 lacks; nothing written\n");
  }
  EXPECT_EQ(read_file("out.csv"), "old");
  // Nor raw bytes to a terminal.
  std::ostringstream out, err;
  Streams terminal{out, err, true};
  const std::vector<std::string_view> args = {"--export", "csv", "--encoding", "cp866",
                                              "expected.dat"};
  EXPECT_EQ(run_command(parse_command_line(args), terminal), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "applicants: a cp866 CSV is not written to a terminal: give -o FILE or redirect the "
            "output\n");
}

TEST_F(StreamsAndSpreadsheets, ExportForSpreadsheetsTakesAByteOrderMarkAndDisarmsFormulas) {
  ApplicantBase base;
  base_append(base, applicant("number"_f = 1, "surname"_f = "=1+1", "first_name"_f = "+7",
                              "patronymic"_f = "-x", "sex"_f = "@a", "sheet_number"_f = 101,
                              "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5));
  base_append(base, applicant("number"_f = 2, "surname"_f = "\tTab", "first_name"_f = "a=b",
                              "sheet_number"_f = 102, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5));
  ASSERT_TRUE(base_save(base, "bit.dat").ok());
  Result r = run({"--export", "csv", "--bom", "--spreadsheet-safe", "bit.dat"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\xEF\xBB\xBF" + kApplicantHeader + "1,'=1+1,'+7,'-x,'@a,101,5,4,5\r\n" +
                       "2,'\tTab,a=b,,,102,5,4,5\r\n");
  // Without the option the texts stay as they are, so the export imports to the same bytes.
  r = run({"--export", "csv", "--bom", "bit.dat"});
  EXPECT_EQ(r.out.substr(0, 3 + kApplicantHeader.size() + 12),
            "\xEF\xBB\xBF" + kApplicantHeader + "1,=1+1,+7,-x");
  write_file("bom.csv", r.out);
  EXPECT_EQ(run({"--import", "csv", "bom.csv", "copy.dat"}).status, 0);
  EXPECT_EQ(read_file("copy.dat"), read_file("bit.dat"));
}

TEST_F(StreamsAndSpreadsheets, ExportToAFileReplacesItInOneStep) {
  write_file("bstud.dat", kStudentLine);
  const std::string header =
      "number;surname;first_name;patronymic;sheet_number;total\r\n1;Иванов;Иван;Иванович;101;"
      "14\r\n";
  write_file("out.csv", "old");
  ::chmod("out.csv", 0640);
  Result r = run({"--export", "csv", "--delimiter", ";", "-o", "out.csv", "bstud.dat"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file("out.csv"), header);
  struct stat st {};
  ASSERT_EQ(::stat("out.csv", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  r = run({"--export", "csv", "--output=-", "bstud.dat"});
  EXPECT_EQ(r.out,
            "number,surname,first_name,patronymic,sheet_number,total\r\n"
            "1,Иванов,Иван,Иванович,101,14\r\n");

  // Through a symbolic link, the file it names is replaced and the link stays.
  ASSERT_EQ(::symlink("out.csv", "link.csv"), 0);
  write_file("out.csv", "old");
  r = run({"--export", "csv", "--delimiter=;", "--output", "link.csv", "bstud.dat"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file("out.csv"), header);
  ASSERT_EQ(::lstat("link.csv", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ::unlink("link.csv");

  r = run({"--export", "csv", "-o", "no/such/out.csv", "bstud.dat"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "no/such/out.csv: error 1027: No such file or directory\n");

  // A full disk keeps the old file and leaves no new one beside it.
  test::FaultyFileLayer full(test::FaultyFileLayer::Op::kNone);
  full.fill_disk_after(10);
  std::ostringstream out, err;
  Streams streams{out, err};
  const std::vector<std::string_view> args = {"--export", "csv", "-o", "out.csv", "bstud.dat"};
  EXPECT_EQ(run_command(parse_command_line(args), streams, full), 2001 % 256);
  EXPECT_EQ(err.str(), "out.csv: error 2001: No space left on device\n");
  EXPECT_EQ(read_file("out.csv"), header);
  EXPECT_EQ(names(), (std::vector<std::string>{"bstud.dat", "out.csv"}));
}

// Runs `command` in a shell; its standard output, and its status in `status`.
std::string shell(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = ::pclose(pipe);
  return out;
}

// Every cell of every sheet of a workbook as python's zipfile and XML parser read it: a
// line per row, cells separated by '|', a text as "s:TEXT" and a number as "n:VALUE";
// a sheet starts with "== NAME", followed by "fit" when it prints one page wide with its
// first row on every page; a chart shows as "chart" with the range of its categories, the
// step of its count axis and that axis's number format.
constexpr std::string_view kReadWorkbook = R"(
import re, sys, zipfile, xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main',
      'c': 'http://schemas.openxmlformats.org/drawingml/2006/chart'}
book = zipfile.ZipFile(sys.argv[1])
workbook = ET.fromstring(book.read('xl/workbook.xml'))
names = [s.get('name') for s in workbook.iter('{%s}sheet' % ns['m'])]
titles = {d.get('localSheetId'): d.text for d in workbook.iter('{%s}definedName' % ns['m'])
          if d.get('name') == '_xlnm.Print_Titles'}
unescape = lambda t: re.sub('_x([0-9A-F]{4})_', lambda m: chr(int(m.group(1), 16)), t)
for i, name in enumerate(names, 1):
    sheet = ET.fromstring(book.read('xl/worksheets/sheet%d.xml' % i))
    fit = sheet.find('m:sheetPr/m:pageSetUpPr', ns)
    setup = sheet.find('m:pageSetup', ns)
    fits = (fit is not None and fit.get('fitToPage') == '1' and
            setup.get('fitToWidth', '1') == '1' and setup.get('fitToHeight') == '0' and
            titles.get(str(i - 1), '').endswith('!$1:$1'))
    print('==', name, 'fit' if fits else 'no fit')
    assert sheet.find('m:sheetViews/m:sheetView/m:pane', ns).get('state') == 'frozen'
    assert sheet.find('m:autoFilter', ns) is not None
    for row in sheet.iter('{%s}row' % ns['m']):
        cells = []
        for c in row.iter('{%s}c' % ns['m']):
            assert c.find('m:f', ns) is None, 'a formula'
            if c.get('t') == 'inlineStr':
                cells.append('s:' + unescape(''.join(t.text or '' for t in c.iter('{%s}t' % ns['m']))))
            else:
                cells.append('n:' + c.find('m:v', ns).text)
        print('|'.join(cells))
charts = [n for n in book.namelist() if n.startswith('xl/charts/chart')]
for n in charts:
    chart = ET.fromstring(book.read(n))
    axis = chart.find('.//c:valAx', ns)
    print('chart', chart.find('.//c:cat//c:f', ns).text.split('!')[1],
          'step', axis.find('c:majorUnit', ns).get('val'),
          'format', axis.find('c:numFmt', ns).get('formatCode'))
if not charts:
    print('no chart')
)";

TEST_F(StreamsAndSpreadsheets, AWorkbookReadsBackWithTheCyrillicAndNoFormulaInOtherPrograms) {
  StudentBase students;
  base_append(students, StudentRecord{1, {cp("Иванов"), cp("Иван"), "=1+1"}, 101, 14});
  // "_x005F_" is how a workbook writes '_': the text must not come back as "_".
  base_append(students, StudentRecord{2,
                                      {cp("Пётр"),
                                       "a\x01"
                                       "b",
                                       "_x005F_x0041_"},
                                      102,
                                      12});
  base_append(students, StudentRecord{-3, {cp("Ёлкина"), "", cp("№ 5")}, 103, 14});
  ASSERT_TRUE(base_save(students, "bstud.dat").ok());
  Result r = run({"--export", "xlsx", "-o", "out.xlsx", "bstud.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  write_file("read.py", std::string(kReadWorkbook));
  int status = -1;
  const std::string cells = shell("python3 read.py out.xlsx", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cells,
            "== Студенты fit\n"
            "s:number|s:surname|s:first_name|s:patronymic|s:sheet_number|s:total\n"
            "n:1|s:Иванов|s:Иван|s:=1+1|n:101|n:14\n"
            "n:2|s:Пётр|s:a\x01"
            "b|s:_x005F_x0041_|n:102|n:12\n"
            "n:-3|s:Ёлкина|s:№ 5|n:103|n:14\n"
            "== Суммы баллов fit\n"
            "s:total|s:students\n"
            "n:12|n:1\n"
            "n:13|n:0\n"
            "n:14|n:2\n"
            "chart $A$2:$A$4 step 1 format 0\n");

  // The same workbook on standard output; an applicant file has one sheet and no chart.
  ASSERT_TRUE(base_save(ApplicantBase{}, "bit.dat").ok());
  r = run({"--export", "xlsx", "bit.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  write_file("piped.xlsx", r.out);
  EXPECT_EQ(shell("python3 read.py piped.xlsx", status),
            "== Абитуриенты fit\n"
            "s:number|s:surname|s:first_name|s:patronymic|s:sex|s:sheet_number|s:mark1|s:mark2|"
            "s:mark3\n"
            "no chart\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"bit.dat", "bstud.dat", "out.xlsx", "piped.xlsx",
                                               "read.py"}));

  // Into a FIFO, which libxlsxwriter cannot seek in, the same workbook goes as a stream.
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  r = run({"--export", "xlsx", "-o", "fifo", "bit.dat"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string streamed;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(reader, buffer, sizeof buffer)) > 0) streamed.append(buffer, n);
  ::close(reader);
  ::unlink("fifo");
  write_file("streamed.xlsx", streamed);
  EXPECT_EQ(shell("python3 read.py streamed.xlsx", status),
            shell("python3 read.py piped.xlsx", status));
  ::unlink("streamed.xlsx");

  // A workbook is bytes no terminal should be sent.
  std::ostringstream out, err;
  Streams terminal{out, err, true};
  const std::vector<std::string_view> args = {"--export", "xlsx", "bit.dat"};
  EXPECT_EQ(run_command(parse_command_line(args), terminal), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "applicants: a workbook is binary and is not written to a terminal: give -o FILE or "
            "redirect the output\n");

  // LibreOffice, where it is installed, opens it and saves it as UTF-8 CSV (filter token 76).
  if (shell("command -v soffice", status).empty()) GTEST_SKIP() << "no LibreOffice here";
  const std::string converted = shell(
      "HOME=$PWD soffice -env:UserInstallation=file://$PWD/lo-profile --headless "
      "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir lo out.xlsx "
      ">/dev/null 2>&1; cat lo/out.csv",
      status);
  EXPECT_EQ(converted,
            "number,surname,first_name,patronymic,sheet_number,total\n"
            "1,Иванов,Иван,=1+1,101,14\n"
            "2,Пётр,a\x01"
            "b,_x005F_x0041_,102,12\n"
            "-3,Ёлкина,,№ 5,103,14\n");
}

TEST_F(StreamsAndSpreadsheets, TheChartHasABarForEveryTotalAndCountsInWholeNumbers) {
  StudentBase students;
  for (std::int16_t i = 0; i < 23; ++i)
    base_append(students, StudentRecord{i, {"a", "b", "c"}, i, 5});
  base_append(students, StudentRecord{23, {"a", "b", "c"}, 23, 9});
  ASSERT_TRUE(base_save(students, "bstud.dat").ok());
  const Result r = run({"--export", "xlsx", "-o", "out.xlsx", "bstud.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  write_file("read.py", std::string(kReadWorkbook));
  int status = -1;
  const std::string cells = shell("python3 read.py out.xlsx", status);
  EXPECT_NE(cells.find("== Суммы баллов fit\n"
                       "s:total|s:students\n"
                       "n:5|n:23\nn:6|n:0\nn:7|n:0\nn:8|n:0\nn:9|n:1\n"
                       "chart $A$2:$A$6 step 5 format 0\n"),
            std::string::npos)
      << cells;
}

// TMPDIR set to `dir` while it lives.
class TempDirVariable {
 public:
  explicit TempDirVariable(const std::string& dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TempDirVariable() {
    if (old_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", old_.c_str(), 1);
    }
  }
  TempDirVariable(const TempDirVariable&) = delete;
  TempDirVariable& operator=(const TempDirVariable&) = delete;

 private:
  std::string old_;
};

TEST_F(StreamsAndSpreadsheets, AWorkbookWhoseTemporaryFilesFailIsNotWrittenAtAll) {
  ApplicantBase base;
  for (int i = 0; i < 5000; ++i) {
    base_append(base, applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                                "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101,
                                "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5));
  }
  ASSERT_TRUE(base_save(base, "bit.dat").ok());
  write_file("good.xlsx", "a good workbook");
  ASSERT_EQ(::mkdir("small", 0700), 0);
  // Room for the library's first files, not for the rows of the sheet.
  if (::mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
  }
  struct Unmount {
    ~Unmount() { ::umount2("small", MNT_DETACH); }
  } unmount;
  const TempDirVariable full(dir_ + "/small");
  for (const std::string_view output : {"good.xlsx", "-"}) {
    SCOPED_TRACE(output);
    const Result r = run({"--export", "xlsx", "-o", output, "bit.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(": the workbook failed: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No space left on device; nothing written\n"), std::string::npos) << r.err;
    EXPECT_EQ(read_file("good.xlsx"), "a good workbook");
    EXPECT_EQ(names(), (std::vector<std::string>{"bit.dat", "good.xlsx", "small"}));
    EXPECT_TRUE(std::filesystem::is_empty("small"));
  }
}

TEST_F(StreamsAndSpreadsheets, AWorkbookMakesItsTemporaryFilesInADirectoryOfItsOwn) {
  // What another user of the directory may have left at any name: a FIFO, a link to a file
  // of ours, a directory.
  ASSERT_EQ(::mkdir("tmp", 0777), 0);
  ASSERT_EQ(::mkfifo("tmp/applicants.xlsx", 0666), 0);
  write_file("mine", "mine");
  ASSERT_EQ(::symlink("../mine", "tmp/workbook.xlsx"), 0);
  ASSERT_EQ(::mkdir("tmp/applicants-xlsx", 0777), 0);
  ASSERT_TRUE(base_save(ApplicantBase{}, "bit.dat").ok());
  write_file("read.py", std::string(kReadWorkbook));
  {
    const TempDirVariable shared(dir_ + "/tmp");
    const Result r = run({"--export", "xlsx", "bit.dat"});
    ASSERT_EQ(r.status, 0) << r.err;
    write_file("piped.xlsx", r.out);
    int status = -1;
    EXPECT_TRUE(shell("python3 read.py piped.xlsx", status).starts_with("== Абитуриенты fit\n"));
  }
  struct stat st {};
  ASSERT_EQ(::lstat("tmp/applicants.xlsx", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(read_file("mine"), "mine");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator("tmp")) {
    left.push_back(e.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"applicants-xlsx", "applicants.xlsx", "workbook.xlsx"}));

  // No directory can be made there: said so, and nothing written.
  const TempDirVariable missing(dir_ + "/no-such-dir");
  const Result r = run({"--export", "xlsx", "-o", "out.xlsx", "bit.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "applicants: " + dir_ +
                       "/no-such-dir: no directory for the workbook's temporary files: No such "
                       "file or directory\n");
  EXPECT_FALSE(exists("out.xlsx"));
}

TEST_F(StreamsAndSpreadsheets, ATextLongerThanACellIsRefusedWithItsLineAndField) {
  StudentBase students;
  base_append(students, StudentRecord{1, {"a", "b", "c"}, 101, 14});
  base_append(students, StudentRecord{2, {"a", std::string(kMaxCellText, 'x'), "c"}, 102, 14});
  ASSERT_TRUE(base_save(students, "fits.dat").ok());
  base_append(students, StudentRecord{3, {"a", "b", std::string(kMaxCellText + 1, 'y')}, 103, 14});
  ASSERT_TRUE(base_save(students, "long.dat").ok());
  Result r = run({"--export", "xlsx", "-o", "fits.xlsx", "fits.dat"});
  EXPECT_EQ(r.status, 0) << r.err;
  write_file("out.xlsx", "old");
  for (const std::string_view output : {"out.xlsx", "-"}) {
    r = run({"--export", "xlsx", "-o", output, "long.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "long.dat:3: patronymic of 32768 characters does not fit a workbook's cell of "
              "32767; nothing written\n");
  }
  EXPECT_EQ(read_file("out.xlsx"), "old");
}

// The file layer of a machine whose memory has run out.
class NoMemoryLayer : public test::FaultyFileLayer {
 public:
  Opened open_read(const std::string& path) override {
    Opened opened = FaultyFileLayer::open_read(path);
    if (opened.ok()) opened.value = std::make_unique<NoMemoryFile>(std::move(opened.value));
    return opened;
  }

 private:
  class NoMemoryFile : public OpenFileDecorator {
   public:
    using OpenFileDecorator::OpenFileDecorator;
    FileResult<std::size_t> read(char*, std::size_t) override { throw std::bad_alloc(); }
  };
};

TEST_F(StreamsAndSpreadsheets, OutOfMemoryIsOneLineAndStatusOneInEveryTool) {
  write_file("bit.dat", "");
  write_file("in.csv", kApplicantHeader);
  NoMemoryLayer layer;
  for (const std::vector<std::string_view>& args :
       {std::vector<std::string_view>{"--check", "bit.dat"},
        std::vector<std::string_view>{"--export", "csv", "bit.dat"},
        std::vector<std::string_view>{"--export", "xlsx", "-o", "out.xlsx", "bit.dat"},
        std::vector<std::string_view>{"--import", "csv", "in.csv", "new.dat"}}) {
    SCOPED_TRACE(args[0]);
    std::ostringstream out, err;
    Streams streams{out, err};
    EXPECT_EQ(run_command(parse_command_line(args), streams, layer), 1);
    EXPECT_EQ(err.str(), "applicants: out of memory\n");
  }
  EXPECT_FALSE(exists("new.dat"));
}

}  // namespace
}  // namespace applicants::cli
