// The built program run as a tool: no terminal, no standard input.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/tools.hpp"
#include "support/harness.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"

namespace applicants::cli {
namespace {

using Outcome = test::ProgramOutcome;

// `memory`: the address space the program may take, in bytes; 0 for no limit.
Outcome run_program(std::vector<std::string> args, rlim_t memory = 0) {
  test::ProgramRun run;
  run.memory = memory;
  return test::run_program(APPLICANTS_BINARY, std::move(args), run);
}

TEST(Program, AnswersTheCommandLineWithoutATerminal) {
  const Outcome help = run_program({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, 18), "Usage: applicants\n");
  EXPECT_EQ(help.err, "");

  const Outcome v = run_program({"--version"});
  EXPECT_EQ(v.status, 0);
  // GNU's form: the name and version, then the copyright and the licence.
  EXPECT_EQ(v.out.substr(0, v.out.find('\n') + 1), "applicants " + std::string(version()) + "\n");
  EXPECT_NE(v.out.find("\nCopyright (C) 2026 "), std::string::npos) << v.out;
  EXPECT_NE(v.out.find("\nLicense: MIT "), std::string::npos) << v.out;

  const Outcome bogus = run_program({"--bogus", "--help"});
  EXPECT_EQ(bogus.status, 2);
  EXPECT_EQ(bogus.out, "");
  EXPECT_EQ(bogus.err, "applicants: unknown option '--bogus' (try 'applicants --help')\n");

  const Outcome stray = run_program({"bit.dat"});
  EXPECT_EQ(stray.status, 2);
  EXPECT_EQ(stray.err, "applicants: unexpected argument 'bit.dat' (try 'applicants --help')\n");

  // Not run on the data file in its place, nor on the store.
  const Outcome store_beside_tool =
      run_program({"--store", "sqlite:list.db", "--check", "bit.dat"});
  EXPECT_EQ(store_beside_tool.status, 2);
  EXPECT_EQ(store_beside_tool.out, "");
  EXPECT_EQ(store_beside_tool.err,
            "applicants: --store applies only to the full-screen program (try 'applicants "
            "--help')\n");
}

TEST(Program, ChecksAndConvertsDataFiles) {
  test::TempDir dir;
  const std::string a = dir.path().string() + "/";
  dir.write("bit.dat", test::cp("абитурьент(1,фио(\"Ив,\\\"\",\"\",\"\"),\"\",0,оцен(0,0,0))\r\n"));
  dir.write("bad.dat", test::cp("абитурьент(1,фио(\"Ив\",\"\",\"\"),\"\",0,оцен(0,0,0)\r\n"));
  const Outcome check = run_program({"--check", a + "bit.dat", a + "bad.dat"});
  EXPECT_EQ(check.out,
            a + "bit.dat: 1 record\n" + a +
                "bad.dat:1: error 1109: expected \")\" after the last field at column 46\n");
  EXPECT_EQ(check.status, 85);

  const Outcome exported = run_program({"--export", "csv", a + "bit.dat"});
  EXPECT_EQ(exported.status, 0);
  dir.write("bit.csv", exported.out);
  const Outcome imported = run_program({"--import=csv", a + "bit.csv", a + "copy.dat"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(dir.read("copy.dat"), dir.read("bit.dat"));
}

TEST(Program, ToolsThatRunOutOfMemorySayItInOneLineAndEndWithStatusOne) {
#ifdef APPLICANTS_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#else
  test::TempDir dir;
  const std::string a = dir.path().string() + "/";
  std::string csv = "number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3\r\n";
  for (int i = 0; i < 1000000; ++i) csv += "1,a,b,c,m,2,3,4,5\r\n";
  dir.write("big.csv", csv);
  // Enough to start and to read the CSV, not to hold a million records.
  const rlim_t limit = rlim_t{24} << 20;
  const Outcome o = run_program({"--import", "csv", a + "big.csv", a + "big.dat"}, limit);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "applicants: out of memory\n");
  EXPECT_FALSE(std::filesystem::exists(a + "big.dat"));
#endif
}

// A gibibyte in one line through a pipe: refused as the line that is too long, as soon as
// it is, with the address space a file read by name needs (the line is never held), and
// with the same words.
TEST(Program, ALineTooLongThroughAPipeIsRefusedAtOnceInTheMemoryOfANamedFile) {
#ifdef APPLICANTS_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#else
  test::TempDir dir;
  const std::string a = dir.path().string() + "/";
  const std::string first =
      test::cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n");
  dir.write("long.dat", first + std::string(100'000, 'x') + "\r\n");
  const Outcome named = run_program({"--check", a + "long.dat"});
  EXPECT_EQ(named.status, 1003 % 256);
  ASSERT_EQ(named.out.rfind(a + "long.dat:2: error 1003: ", 0), 0u) << named.out;

  const std::string fifo = a + "in";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  constexpr std::size_t kLine = std::size_t{1} << 30;
  std::size_t written = 0;
  std::thread writer([&] {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string block(std::size_t{1} << 20, 'x');
    bool open = ::write(fd, first.data(), first.size()) == static_cast<ssize_t>(first.size());
    while (open && written < kLine) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      open = n > 0;
      if (open) written += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  test::ProgramRun run;
  run.memory = rlim_t{64} << 20;  // starts and reads a file of any size; holds no gibibyte
  const Outcome piped = test::run_program(
      "/bin/sh", {"-c", "exec \"$0\" --check - <\"$1\"", APPLICANTS_BINARY, fifo}, run);
  writer.join();
  EXPECT_EQ(piped.status, 1003 % 256) << piped.err;
  EXPECT_EQ(piped.out, "-" + named.out.substr(a.size() + std::string("long.dat").size()));
  EXPECT_EQ(piped.err, "");
  // Refused once the line was past the limit, not at its end.
  EXPECT_LT(written, kLine / 16);
#endif
}

}  // namespace
}  // namespace applicants::cli
