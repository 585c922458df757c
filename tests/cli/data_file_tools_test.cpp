/*
 * Runs the check, export, import and copy tools on small files and compares output, messages and
 * exit status with exact expected values. The fixture hands a tool string streams and collects
 * what it wrote, while some tests go through parse_command_line and run_command to cover a whole
 * command. Faults are injected through the FileLayer argument: FaultyFileLayer makes a chosen
 * operation fail, and JournalLayer does the real work but records its order. For a numbered error
 * the expected status is the number modulo 256, so 1101 gives 77.
 */
#include "cli/data_file_tools.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/data_files.hpp"
#include "base/file_fixture.hpp"
#include "cli/command_line.hpp"
#include "cli/tools.hpp"
#include "support/harness.hpp"
#include "support/line_reader.hpp"

namespace applicants::cli {
namespace {

using test::applicant;
using test::operator""_f;
using test::cp;
using test::FaultyFileLayer;
using Op = FaultyFileLayer::Op;

// Ends in CR LF; a test that needs the bare record cuts off the last two bytes.
const std::string kApplicantLine =
    cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n");
const std::string kStudentLine = cp("студент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),101,14)\r\n");

// Each helper wraps one tool in a lambda and passes it to run. check and run_import accept another
// file layer, while run_export is tied to the POSIX one.
class DataFileTools : public test::FileTest {
 protected:
  struct Result {
    int status;
    std::string out, err;
  };
  Result check(const std::vector<std::string>& files, FileLayer& layer = posix_file_layer()) {
    return run([&](Streams& s) { return check_files(files, s, layer); });
  }
  Result run_export(const std::string& file, char delimiter = ',') {
    return run([&](Streams& s) { return export_csv(file, delimiter, s, posix_file_layer()); });
  }
  Result run_import(const std::string& in, const std::string& out,
                    FileLayer& layer = posix_file_layer()) {
    return run([&](Streams& s) { return import_csv_file(in, out, s, layer); });
  }
  // The tool gets the Streams by reference, so a lambda can change them first, as the pipe test
  // does when it sets s.in. Both texts are copied out before the string streams go out of scope.
  template <class F>
  Result run(F tool) {
    std::ostringstream out, err;
    Streams streams{out, err};
    const int status = tool(streams);
    return {status, out.str(), err.str()};
  }
};

TEST_F(DataFileTools, CheckReportsEachFileAsTheProgramLoadsIt) {
  write_file("bit.dat", kApplicantLine + kApplicantLine);
  write_file("bstud.dat", kStudentLine);
  write_file("empty.dat", "");
  write_file("int.dat", kApplicantLine + kApplicantLine + cp("абитурьент(x"));
  write_file("mixed.dat", kStudentLine + kApplicantLine);
  write_file("blank.dat", kApplicantLine + "\r\n");
  // The explicit length keeps the bytes after the leading NUL, which would otherwise end the
  // string at once.
  write_file("binary.dat", std::string("\0\x01\x02\xff\n", 5));
  write_file("long.dat", std::string(LineReader::kMaxLine + 1, 'a'));
  ::mkdir("dir", 0755);
  // Binding a local socket creates the file system entry that the "sock" case needs; nobody has to
  // listen on it.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The relative name matters: sun_path is a short fixed array, and strcpy does not check that a
  // long directory path would fit.
  std::strcpy(address.sun_path, "sock");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string file, line;
    int status;
  };
  const std::vector<Case> cases = {
      {"bit.dat", "bit.dat: 2 records", 0},
      {"bstud.dat", "bstud.dat: 1 record", 0},
      {"empty.dat", "empty.dat: 0 records", 0},
      {"int.dat", "int.dat:3: error 1101: expected an integer in -32768..32767 at column 12", 77},
      {"mixed.dat", "mixed.dat:2: error 1107: expected the name студент at column 1", 83},
      {"blank.dat", "blank.dat:2: error 1107: expected the name абитурьент at column 1", 83},
      {"binary.dat",
       "binary.dat:1: error 1107: expected the name абитурьент or студент at column 1", 83},
      {"long.dat", "long.dat:1: error 1003: a line longer than 43799 bytes", 235},
      {"dir", "dir: error 1027: a directory, not a regular file", 3},
      {"/dev/null", "/dev/null: error 1027: a device, not a regular file", 3},
      {"sock", "sock: error 1027: a socket, not a regular file", 3},
      {"missing.dat", "missing.dat: error 1027: No such file or directory", 3},
      {"", ": error 1027: No such file or directory", 3},
      {"new\nline", "new\\x0Aline: error 1027: No such file or directory", 3},
  };
  // Collects names and expected lines from the single runs, so that one run over the whole list
  // can be compared with their sum.
  std::vector<std::string> all;
  std::string all_lines;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = check({c.file});
    EXPECT_EQ(r.out, c.line + "\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    all.push_back(c.file);
    all_lines += c.line + "\n";
  }
  // One line per file in order; the status is the first faulty file's.
  const Result r = check(all);
  EXPECT_EQ(r.out, all_lines);
  // int.dat comes first among the faulty files, so its 77 wins over the later 83, 235 and 3.
  EXPECT_EQ(r.status, 77);
  ::close(sock);
}

TEST_F(DataFileTools, CheckGivesTheSystemsReasonForAFileThatCannotBeRead) {
  write_file("bit.dat", kApplicantLine);
  // Injecting EACCES works for any user, whereas taking away the file's read permission would not
  // stop root.
  FaultyFileLayer denied(Op::kOpenRead, EACCES);
  EXPECT_EQ(check({"bit.dat"}, denied).out, "bit.dat: error 1027: Permission denied\n");
  // Here the open succeeds and the read fails, so the report carries a line number and error 2002
  // instead of 1027.
  FaultyFileLayer broken(Op::kRead, EIO);
  const Result r = check({"bit.dat"}, broken);
  EXPECT_EQ(r.out, "bit.dat:1: error 2002: Input/output error\n");
  EXPECT_EQ(r.status, 2002 % 256);
}

TEST_F(DataFileTools, ExportWritesCsvOrReportsTheFaultAndWritesNothing) {
  write_file("bstud.dat", kStudentLine + kStudentLine);
  Result r = run_export("bstud.dat", ';');
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "number;surname;first_name;patronymic;sheet_number;total\r\n"
            "1;Иванов;Иван;Иванович;101;14\r\n1;Иванов;Иван;Иванович;101;14\r\n");
  EXPECT_EQ(r.err, "");

  // The first record is sound and only the second is faulty. The empty output checked below
  // therefore means that no row may be written before the whole file has been read.
  write_file("bad.dat", kStudentLine + kApplicantLine);
  r = run_export("bad.dat");
  EXPECT_EQ(r.status, 83);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "bad.dat:2: error 1107: expected the name студент at column 1\n");

  // With no record to tell the kind of file, the export is expected to give the applicant header.
  write_file("empty.dat", "");
  EXPECT_EQ(run_export("empty.dat").out,
            "number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\r\n");

  // Standard output that takes nothing (a full disk, a closed pipe).
  std::ostringstream out, err;
  // A stream with badbit set refuses all output, which stands in for a failing device.
  out.setstate(std::ios::badbit);
  Streams streams{out, err};
  EXPECT_EQ(export_csv("bstud.dat", ',', streams, posix_file_layer()), 2001 % 256);
  EXPECT_EQ(err.str(), "applicants: error 2001: writing the standard output failed\n");
}

TEST_F(DataFileTools, ExportThenImportGivesBackTheSameBytes) {
  ApplicantBase applicants;
  base_append(applicants,
              applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                        "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101,
                        "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5));
  // Puts the characters that could upset either format into one record: a quote, a backslash, both
  // delimiters, a line break and outer spaces. The numbers include both ends of the 16-bit range.
  base_append(applicants, applicant("number"_f = -32768, "surname"_f = "Ив\"ан\\ов",
                                    "first_name"_f = "Анна, Мария", "patronymic"_f = "a;b\nc",
                                    "sex"_f = " ж ", "sheet_number"_f = 32767, "mark1"_f = -1));
  base_append(applicants, applicant("number"_f = 0, "first_name"_f = "\"", "patronymic"_f = "\"\"",
                                    "sex"_f = "Ёё№"));
  ASSERT_TRUE(base_save(applicants, "bit.dat").ok());
  StudentBase students;
  base_append(students, StudentRecord{2, {cp("Пётр"), "\t\x01", "x,y"}, 7, -3});
  ASSERT_TRUE(base_save(students, "bstud.dat").ok());

  for (const std::string file : {"bit.dat", "bstud.dat"}) {
    for (const char delimiter : {',', ';'}) {
      SCOPED_TRACE(file + " " + delimiter);
      const Result exported = run_export(file, delimiter);
      // Stops here on a failed export, since importing its output would only report a second,
      // misleading fault.
      ASSERT_EQ(exported.status, 0) << exported.err;
      write_file("out.csv", exported.out);
      const Result imported = run_import("out.csv", "copy.dat");
      ASSERT_EQ(imported.status, 0) << imported.err;
      EXPECT_EQ(imported.out, "");
      EXPECT_EQ(imported.err, file == "bit.dat" ? "applicants: copy.dat: 3 records written\n"
                                                : "applicants: copy.dat: 1 record written\n");
      // Comparing bytes with the saved file, not just records, also catches a change in quoting or
      // line ends.
      EXPECT_EQ(read_file("copy.dat"), read_file(file));
    }
  }
}

TEST_F(DataFileTools, ImportRefusesAFaultAndLeavesTheDataFileAsItWas) {
  write_file("bit.dat", kApplicantLine);
  write_file("bad.csv",
             "number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\r\n"
             "1,a,b,c,m,2,3,4,5\r\n1,\"a,b,c,m,2,3,4,5\r\n");
  ::mkdir("dir", 0755);
  ::mkfifo("fifo", 0644);
  write_file("good.csv",
             "number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\n"
             "1,a,b,c,m,2,3,4,5\n");
  struct Case {
    std::string in, out, err;
    int status;
  };
  // The first four cases have an unusable input and the last two a good input with an unusable
  // output, so the message must name whichever file is at fault. bit.dat is compared after each
  // case, including those that write elsewhere.
  const std::vector<Case> cases = {
      {"bad.csv", "bit.dat",
       "bad.csv:3:3: the double quote that opens this field is never closed\n", 1},
      {"missing.csv", "bit.dat", "missing.csv: error 1027: No such file or directory\n", 3},
      {"dir", "bit.dat", "dir: error 1027: a directory, not a regular file\n", 3},
      {"/dev/null", "bit.dat", "/dev/null: error 1027: a device, not a regular file\n", 3},
      {"good.csv", "dir", "dir: error 1027: Is a directory\n", 3},
      {"good.csv", "no/such/dir.dat", "no/such/dir.dat: error 1027: No such file or directory\n",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in + " " + c.out);
    const Result r = run_import(c.in, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(read_file("bit.dat"), kApplicantLine);
  }
  FaultyFileLayer denied(Op::kOpenRead, EACCES);
  EXPECT_EQ(run_import("good.csv", "bit.dat", denied).err,
            "good.csv: error 1027: Permission denied\n");
  // No single operation is set to fail; the error comes from the disk filling up during the write.
  // The old bit.dat can survive that only if the new bytes go to another file until they are
  // complete.
  FaultyFileLayer full(Op::kNone);
  full.fill_disk_after(10);
  const Result r = run_import("good.csv", "bit.dat", full);
  EXPECT_EQ(r.err, "bit.dat: error 2001: No space left on device\n");
  EXPECT_EQ(r.status, 2001 % 256);
  EXPECT_EQ(read_file("bit.dat"), kApplicantLine);
  // No half-written file is left beside it.
  EXPECT_EQ(names(), (std::vector<std::string>{"bad.csv", "bit.dat", "dir", "fifo", "good.csv"}));
}

// The calls that make, flush and put in place a replaced file, in order, each with the path
// it acts on.
class JournalLayer : public PosixFileLayer {
 public:
  // Lets the real layer make the file, then wraps it so that later calls on it are noted. The path
  // is copied into the wrapper and stays in the result for the caller. A failed result is passed
  // on unchanged, as it has no file to wrap.
  FileResult<TempFile> create_temp(const std::string& target) override {
    FileResult<TempFile> made = PosixFileLayer::create_temp(target);
    if (made.ok()) {
      made.value.file =
          std::make_unique<JournalFile>(*this, made.value.path, std::move(made.value.file));
    }
    return made;
  }
  // Noted before the call, so the journal shows a rename even if it fails.
  int rename(const std::string& from, const std::string& to) override {
    note("rename " + from + " " + to);
    return PosixFileLayer::rename(from, to);
  }
  const std::vector<std::string>& journal() const { return journal_; }

 private:
  // Holds a reference to the layer, which must therefore outlive the files it creates. Each
  // override notes its call first and then forwards it to the wrapped file.
  class JournalFile : public OpenFileDecorator {
   public:
    JournalFile(JournalLayer& layer, std::string path, std::unique_ptr<OpenFile> inner)
        : OpenFileDecorator(std::move(inner)), layer_(layer), path_(std::move(path)) {}
    FileResult<std::size_t> write(const char* data, std::size_t size) override {
      layer_.note("write " + path_);
      return inner().write(data, size);
    }
    int sync() override {
      layer_.note("sync " + path_);
      return inner().sync();
    }
    int close() override {
      layer_.note("close " + path_);
      return inner().close();
    }

   private:
    JournalLayer& layer_;
    std::string path_;
  };

  // Folds a run of equal calls into one entry, so a file written in many pieces gives a single
  // "write". Only neighbours are folded: write, sync, write stays three entries, and a write after
  // the sync remains visible.
  void note(std::string call) {
    if (journal_.empty() || journal_.back() != call) journal_.push_back(std::move(call));
  }
  std::vector<std::string> journal_;
};

TEST_F(DataFileTools, AReplacedOutputIsFlushedToDiskBeforeItTakesTheOldOnesPlace) {
  write_file("bit.dat", kApplicantLine);
  write_file("in.csv",
             "number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\n"
             "1,a,b,c,m,2,3,4,5\n");
  struct Case {
    std::vector<std::string_view> args;
    std::string target;
  };
  // Covers the commands that replace a file: both export formats, the import and the copy.
  const std::vector<Case> cases = {
      {{"--export", "csv", "-o", "out.csv", "bit.dat"}, "out.csv"},
      {{"--export", "xlsx", "-o", "out.xlsx", "bit.dat"}, "out.xlsx"},
      {{"--import", "csv", "in.csv", "out.dat"}, "out.dat"},
      {{"--copy", "bit.dat", "copy.dat"}, "copy.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // The target must exist beforehand, so that the command replaces a file and does not merely
    // create one.
    write_file(c.target, "old");
    JournalLayer layer;
    std::ostringstream out, err;
    Streams streams{out, err};
    ASSERT_EQ(run_command(parse_command_line(c.args), streams, layer), 0) << err.str();
    const std::vector<std::string>& journal = layer.journal();
    // Finds the rename that puts the new file in place by its destination, since the temporary
    // name is not known in advance.
    const auto renamed = std::find_if(journal.begin(), journal.end(), [&](const std::string& s) {
      return s.starts_with("rename ") && s.ends_with(" " + dir_ + "/" + c.target);
    });
    ASSERT_NE(renamed, journal.end()) << testing::PrintToString(journal);
    // Cuts the temporary path out of "rename TEMP DIR/TARGET". The 7 skips "rename ", and the 9
    // counts those seven characters plus the space before DIR and the slash after it, so what is
    // left is the length of TEMP.
    const std::string temp =
        renamed->substr(7, renamed->size() - 9 - dir_.size() - c.target.size());
    // The search stops at the rename, so a sync that came only afterwards counts as not found.
    // std::find then returns the end of its range, which is renamed itself.
    const auto synced = std::find(journal.begin(), renamed, "sync " + temp);
    ASSERT_NE(synced, renamed) << testing::PrintToString(journal);
    // Getting renamed back means that no write to the temporary file lies between its sync and the
    // rename; such bytes would not be covered by the flush.
    EXPECT_EQ(std::find(synced, renamed, "write " + temp), renamed)
        << testing::PrintToString(journal);
    EXPECT_NE(read_file(c.target), "old");
  }
}

TEST_F(DataFileTools, CopyFromAFaultyFileEndsWithItsErrorAndWritesNothing) {
  // The second record lacks its last parenthesis. The one at column 45 closes оцен, so the
  // record's own is missed at column 46. Sound records stand on both sides, and neither may be
  // copied.
  write_file("bad.dat", kApplicantLine +
                            cp("абитурьент(2,фио(\"Ив\",\"\",\"\"),\"\",0,оцен(0,0,0)\r\n") +
                            kApplicantLine);
  // Tries a data file and a database as the target. The directory listing after the loop shows
  // that neither was created.
  for (const std::string_view to : {"copy.dat", "sqlite:copy.db"}) {
    SCOPED_TRACE(to);
    std::ostringstream out, err;
    Streams streams{out, err};
    const std::vector<std::string_view> args = {"--copy", "bad.dat", to};
    EXPECT_EQ(run_command(parse_command_line(args), streams), 1109 % 256);
    EXPECT_EQ(err.str(),
              "bad.dat:2: error 1109: expected \")\" after the last field at column 46\n");
  }
  EXPECT_EQ(names(), std::vector<std::string>{"bad.dat"});
}

// Text after a record's ")" is ignored, as ever, and a file whose lines end in CR alone
// loads as its first record: each tool that reads a data file says so on standard error,
// and its output and status stay what they were.
TEST_F(DataFileTools, ToolsWarnOfTextAfterARecordAndOfLinesEndedByCrAlone) {
  const std::string record = kApplicantLine.substr(0, kApplicantLine.size() - 2);
  const std::string student = kStudentLine.substr(0, kStudentLine.size() - 2);
  // Builds an expected warning with F in place of the file name, because the same texts are
  // checked for a named file and for standard input.
  const auto text_after = [](int line) {
    return "applicants: F:" + std::to_string(line) +
           ": warning: text after the record's closing \")\" is ignored\n";
  };
  const std::string cr_alone =
      "applicants: F: warning: its lines seem to end in CR alone, so they read as one line and "
      "only its first record counts; the lines of a data file end in CR LF\n";
  std::string twelve;
  std::string first_ten;
  // All twelve lines have an extra parenthesis after the record, but only the first ten are to be
  // reported singly; the other two appear as a count in the closing warning.
  for (int i = 1; i <= 12; ++i) {
    twelve += record + ")\r\n";
    if (i <= 10) first_ten += text_after(i);
  }
  struct Case {
    const char* name;
    std::string bytes;
    std::string warnings;
  };
  const Case cases[] = {
      {"sound lines", kApplicantLine + kApplicantLine, ""},
      {"blanks after the record, or a NUL and text",
       record + "   \r\n" + record + std::string(1, '\0') + "junk\r\n" + record + " \r", ""},
      {"text after some records",
       kApplicantLine + record + " junk\r\n" + kApplicantLine + record + ")\n" + record + ",",
       text_after(2) + text_after(4) + text_after(5)},
      {"text after many", twelve, first_ten + "applicants: F: warning: and on 2 more lines\n"},
      {"lines ended by CR alone", record + "\r" + record + "\r" + record + "\r",
       text_after(1) + cr_alone},
      {"students", student + "x\r\n" + kStudentLine, text_after(1)},
  };
  // Replaces only the F and keeps the colon, until no "F:" is left. A name that ends in F or
  // contains "F:" would keep the loop going for ever.
  const auto for_file = [](std::string text, const std::string& name) {
    for (std::size_t at; (at = text.find("F:")) != std::string::npos;) text.replace(at, 1, name);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("in.dat", c.bytes);
    const Result checked = check({"in.dat"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out.rfind("in.dat: ", 0), 0u) << checked.out;
    EXPECT_EQ(checked.err, for_file(c.warnings, "in.dat"));
    const Result exported = run_export("in.dat");
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.err, for_file(c.warnings, "in.dat"));
    {
      std::ostringstream out, err;
      Streams streams{out, err};
      const std::vector<std::string_view> args = {"--copy", "in.dat", "copy.dat"};
      EXPECT_EQ(run_command(parse_command_line(args), streams), 0);
      // Only the start of standard error is compared, which leaves room for the copy's own
      // messages after the warnings.
      const std::string warnings = for_file(c.warnings, "in.dat");
      EXPECT_EQ(err.str().substr(0, warnings.size()), warnings);
    }
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The whole input is written before anything reads the pipe, so it must fit the pipe's buffer
    // or this call would block. The write end is closed next, because the reader sees the end of
    // input only when no writer is left.
    ASSERT_EQ(::write(ends[1], c.bytes.data(), c.bytes.size()),
              static_cast<ssize_t>(c.bytes.size()));
    ::close(ends[1]);
    const Result piped = run([&](Streams& s) {
      s.in = ends[0];
      return check_files({"-"}, s, posix_file_layer());
    });
    ::close(ends[0]);
    // "in.dat" has six characters, so dropping them leaves the text from the colon on. The report
    // for standard input may differ in its name only.
    EXPECT_EQ(piped.out, "-" + checked.out.substr(6));
    EXPECT_EQ(piped.err, for_file(c.warnings, "-"));
  }
}

TEST_F(DataFileTools, ImportTrimsHeaderNamesAndRefusesNumbersOutsideSixteenBits) {
  struct Case {
    std::string csv;
    int status;
    std::string err;
  };
  // The refused numbers are the 16-bit limits with a zero added, which a reader that stopped after
  // five digits would accept. Cut to 16 bits, -327680 would even become 0. Six fields of one
  // character and their commas come before mark1, hence column 13. The last case shows that the
  // limits themselves are accepted.
  const std::vector<Case> cases = {
      {"number, \tsurname\t,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\n"
       "1,a,b,c,m,2,3,4,5\n",
       0, "applicants: out.dat: 1 record written\n"},
      {"number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\n"
       "1,a,b,c,m,2,-327680,4,5\n",
       1, "in.csv:2:13: mark1 -327680 is outside -32768..32767\n"},
      {"number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\n"
       "327670,a,b,c,m,2,3,4,5\n",
       1, "in.csv:2:1: number 327670 is outside -32768..32767\n"},
      {"number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\n"
       "-32768,a,b,c,m,32767,3,4,5\n",
       0, "applicants: out.dat: 1 record written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    write_file("in.csv", c.csv);
    const Result r = run_import("in.csv", "out.dat");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // A refused import must not leave an output file behind. The file is removed after each case,
    // so this check never sees one from an earlier case.
    EXPECT_EQ(exists("out.dat"), c.status == 0);
    ::unlink("out.dat");
  }
}

}  // namespace
}  // namespace applicants::cli
