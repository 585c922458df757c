/*
 * Checks saving, loading and counting of record bases through FileStatus, which tells the error
 * number, the system's error, the faulty line and the identity of the file. Most tests work on
 * real files under relative names and compare whole files byte for byte, with names() showing that
 * no temporary stays behind. Failures that a real system does not give on demand come from a
 * FaultyFileLayer handed to the save or load as its last argument. A few tests need root, the
 * right to make devices or a child process, and skip or fork accordingly.
 */
#include "base/data_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "base/file_fixture.hpp"
#include "console/fatal_error.hpp"
#include "support/harness.hpp"

namespace applicants {
namespace {

using test::applicant;
using test::operator""_f;
using test::cp;
using test::FaultyFileLayer;
using Op = FaultyFileLayer::Op;

// The two bases start each test empty, since gtest builds a new fixture object for each one.
// fill_applicants() and applicants_file() belong together: a changed record in one needs the
// matching bytes in the other.
class DataFiles : public test::FileTest {
 protected:
  // Appends without clearing, so a second call in one test doubles the base.
  void fill_applicants() {
    base_append(applicants_,
                applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                          "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101,
                          "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5));
    // The two ends of the 16-bit range, with a negative mark. The fields not set here come out in
    // the file as empty texts and zeros.
    ApplicantRecord odd = applicant("number"_f = -32768, "sheet_number"_f = 32767, "mark1"_f = -1);
    // The quote and the backslash each need an escape: Ив"ан\ов is saved as Ив\"ан\\ов.
    odd.full_name.surname = cp("Ив") + "\"" + cp("ан") + "\\" + cp("ов");
    // A raw line feed would cut the record in two when loaded, so the file must hold a backslash
    // and an n instead.
    odd.full_name.first_name = "a\nb";
    // The one text here that does not survive a save: the CR becomes a blank, which the load test
    // has to allow for.
    odd.sex = "c\rd";
    base_append(applicants_, odd);
  }
  // The file fill_applicants() saves to.
  static std::string applicants_file() {
    return cp(
        "абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n"
        "абитурьент(-32768,фио(\"Ив\\\"ан\\\\ов\",\"a\\nb\",\"\"),\"c d\",32767,оцен(-1,0,0))\r\n");
  }

  ApplicantBase applicants_;
  StudentBase students_;
};

TEST_F(DataFiles, SavesEveryRecordAsOneLineWithCrLf) {
  fill_applicants();
  ASSERT_TRUE(base_save(applicants_, "bit.dat").ok());
  EXPECT_EQ(read_file("bit.dat"), applicants_file());
  // Saving again gives the same file, not a longer one.
  ASSERT_TRUE(base_save(applicants_, "bit.dat").ok());
  EXPECT_EQ(read_file("bit.dat"), applicants_file());

  base_append(students_, StudentRecord{1, {cp("Иванов"), cp("Иван"), cp("Иванович")}, 101, 14});
  // Empty texts and the lowest 16-bit number, to show that empty fields keep their quotes.
  base_append(students_, StudentRecord{-2, {"", "", ""}, 0, -32768});
  ASSERT_TRUE(base_save(students_, "bstud.dat").ok());
  EXPECT_EQ(read_file("bstud.dat"), cp("студент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),101,14)\r\n"
                                       "студент(-2,фио(\"\",\"\",\"\"),0,-32768)\r\n"));
}

TEST_F(DataFiles, AnEmptyBaseSavesAnEmptyFile) {
  // The old content makes a save that skips an empty base show up: the file must be cut to
  // nothing, not left alone.
  write_file("bit.dat", "old content\r\n");
  ASSERT_TRUE(base_save(applicants_, "bit.dat").ok());
  EXPECT_TRUE(exists("bit.dat"));
  EXPECT_EQ(read_file("bit.dat"), "");
}

TEST_F(DataFiles, LoadsWhatWasSavedInOrder) {
  fill_applicants();
  ASSERT_TRUE(base_save(applicants_, "bit.dat").ok());
  ApplicantBase loaded;
  const FileStatus status = base_load(loaded, "bit.dat");
  EXPECT_TRUE(status.ok());
  // The file name is set on success too, not only when there is a fault to report.
  EXPECT_EQ(status.file, "bit.dat");
  auto expected = test::records(applicants_);
  expected[1].sex = "c d";  // a CR is saved as a blank
  EXPECT_EQ(test::records(loaded), expected);
}

TEST_F(DataFiles, LoadAppendsWithoutClearing) {
  write_file("s.dat", cp("студент(7,фио(\"a\",\"b\",\"c\"),1,2)"));  // no line end
  // The base already holds a record, so a size of 2 with the loaded record at index 1 shows both
  // that nothing was cleared and that new records go behind the old ones.
  base_append(students_, StudentRecord{1, {"x", "y", "z"}, 0, 0});
  ASSERT_TRUE(base_load(students_, "s.dat").ok());
  const auto got = test::records(students_);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], (StudentRecord{7, {"a", "b", "c"}, 1, 2}));
}

TEST_F(DataFiles, AnEmptyFileLoadsNothing) {
  write_file("bit.dat", "");
  EXPECT_TRUE(base_load(applicants_, "bit.dat").ok());
  EXPECT_TRUE(applicants_.empty());
}

TEST_F(DataFiles, LoadStopsAtTheFirstFaultyLine) {
  const std::string good = cp("абитурьент(1,фио(\"a\",\"b\",\"c\"),\"d\",2,оцен(3,4,5))");
  const std::string student_line = cp("студент(1,фио(\"a\",\"b\",\"c\"),2,3)");
  // `number` is the error expected, `line` the faulty line counted from 1, and `loaded` the
  // records before it, which stay in the base.
  struct Case {
    const char* name;
    std::string bytes;
    int number;
    std::size_t line;
    std::size_t loaded;
  };
  // In the NUL case, with one byte to a letter, the 31 bytes kept end right after the quote that
  // opens "d", so the NUL is the first byte of that text. The truncated line loses its "))" and so
  // ends where a separator must follow the last mark. The binary case gives its length, 4, because
  // its NUL would otherwise end the string; that length also leaves out the LF.
  const Case cases[] = {
      {"student line after two applicants", good + "\r\n" + good + "\r\n" + student_line + "\r\n",
       err::kBadName, 3, 2},
      {"0x1A after the last line end", good + "\r\n\x1A", err::kBadName, 2, 1},
      {"blank line inside", good + "\r\n\r\n" + good + "\r\n", err::kBadName, 2, 1},
      {"blank last line", good + "\r\n\r\n", err::kBadName, 2, 1},
      {"NUL inside a text", good + "\r\n" + good.substr(0, 31) + std::string(1, '\0') + "\")\r\n",
       err::kBadText, 2, 1},
      {"truncated last line", good + "\r\n" + good.substr(0, good.size() - 2), err::kNoSeparator, 2,
       1},
      {"line too long", good + "\r\n" + std::string(50000, 'x') + "\r\n", err::kLineTooLong, 2, 1},
      {"binary", std::string("\xFF\x00\x01\r\n", 4), err::kBadName, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("bad.dat", c.bytes);
    ApplicantBase base;
    const FileStatus status = base_load(base, "bad.dat");
    EXPECT_EQ(status.error, c.number);
    EXPECT_EQ(status.line, c.line);
    EXPECT_EQ(status.file, "bad.dat");
    // A line over the length limit is refused before it is read as a record, so there is no place
    // within a record to report.
    EXPECT_EQ(status.format.has_value(), c.number != err::kLineTooLong);
    EXPECT_EQ(base.size(), c.loaded);
    // Counting the records stops alike.
    const Counted counted = count_file_records<ApplicantRecord>("bad.dat");
    EXPECT_EQ(counted.status.error, c.number);
    EXPECT_EQ(counted.status.line, c.line);
    EXPECT_EQ(counted.status.file, "bad.dat");
    // Compares the whole format error, so the count must find the fault at the same offset as the
    // load.
    EXPECT_EQ(counted.status.format, status.format);
    EXPECT_EQ(counted.records, c.loaded);
  }
}

TEST_F(DataFiles, CountsWhatALoadWouldAppend) {
  fill_applicants();
  ASSERT_TRUE(base_save(applicants_, "bit.dat").ok());
  const Counted counted = count_file_records<ApplicantRecord>("bit.dat");
  EXPECT_TRUE(counted.status.ok());
  EXPECT_EQ(counted.records, 2u);
  write_file("empty.dat", "");
  EXPECT_EQ(count_file_records<StudentRecord>("empty.dat").records, 0u);
  EXPECT_TRUE(count_file_records<StudentRecord>("missing.dat").status.missing());
  // A sound file of the other kind fails on the record name, which keeps applicants from being
  // counted as students.
  EXPECT_EQ(count_file_records<StudentRecord>("bit.dat").status.error, err::kBadName);
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  EXPECT_TRUE(count_file_records<ApplicantRecord>("pipe").status.not_regular);
}

TEST_F(DataFiles, LoadReportsFilesThatCannotBeOpenedOrRead) {
  {
    const FileStatus status = base_load(applicants_, "missing.dat");
    EXPECT_EQ(status.error, err::kFileOpen);
    EXPECT_EQ(status.os_error, ENOENT);
    EXPECT_EQ(status.line, 0u);
  }
  {
    // The file itself is sound, so an empty base afterwards can only come from the failed read.
    write_file("bit.dat", cp("абитурьент(1,фио(\"a\",\"b\",\"c\"),\"d\",2,оцен(3,4,5))\r\n"));
    FaultyFileLayer layer(Op::kRead, EIO);
    const FileStatus status = base_load(applicants_, "bit.dat", layer);
    EXPECT_EQ(status.error, err::kReadFailed);
    EXPECT_EQ(status.os_error, EIO);
    EXPECT_EQ(status.line, 1u);
    EXPECT_TRUE(applicants_.empty());
  }
}

// Anything but a regular file is refused at once: a pipe without a writer, a terminal
// without a line typed, would otherwise hold the load forever.
TEST_F(DataFiles, LoadReadsOnlyRegularFilesWithoutWaiting) {
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  for (const char* path : {"pipe", "/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(path);
    const FileStatus status = base_load(students_, path);
    EXPECT_EQ(status.error, err::kFileOpen);
    // The system reported no error here: the refusal is the load's own, so the reason is in
    // not_regular and os_error stays 0.
    EXPECT_EQ(status.os_error, 0);
    EXPECT_TRUE(status.not_regular);
    EXPECT_FALSE(status.missing());
    EXPECT_FALSE(status.identity);
  }
  // Present but not to be read: the system's reason, never "missing".
  write_file("bit.dat", "");
  FaultyFileLayer layer(Op::kOpenRead, EACCES);
  const FileStatus refused = base_load(applicants_, "bit.dat", layer);
  EXPECT_EQ(refused.os_error, EACCES);
  EXPECT_FALSE(refused.missing());
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  // Missing covers more than a name that is not there: an empty name, a path that goes through a
  // regular file and a directory count as missing too.
  for (const char* path : {"missing.dat", "", "bit.dat/x", "sub"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(base_load(applicants_, path).missing());
  }
  EXPECT_TRUE(students_.empty());
}

// What a later save compares with: the file as the load opened it, as the save left it.
TEST_F(DataFiles, LoadAndSaveTellTheFileTheyReadOrWrote) {
  // Uses EXPECT_EQ because ASSERT_EQ returns without a value, which does not compile in a lambda
  // that returns one.
  const auto on_disk = [](const char* path) {
    const FileResult<FileInfo> info = posix_file_layer().status(path);
    EXPECT_EQ(info.error, 0);
    return info.value.identity;
  };
  fill_applicants();
  const FileStatus saved = base_save(applicants_, "bit.dat");
  ASSERT_TRUE(saved.identity);
  EXPECT_EQ(*saved.identity, on_disk("bit.dat"));
  EXPECT_EQ(saved.identity->size, applicants_file().size());
  const FileStatus loaded = base_load(applicants_, "bit.dat");
  ASSERT_TRUE(loaded.identity);
  EXPECT_EQ(*loaded.identity, *saved.identity);
  // Saved again, it is another file (a new inode), though of the same content.
  const FileStatus again = base_save(applicants_, "bit.dat");
  ASSERT_TRUE(again.identity);
  // The new file is made beside the old one and renamed over it, so both exist for a moment and
  // cannot share an inode number.
  EXPECT_NE(again.identity->inode, saved.identity->inode);
  // A device is written in place and leaves no identity for a later save to compare with.
  EXPECT_FALSE(base_save(applicants_, "/dev/null").identity);
}

// A stray temporary is one a save of the same target made, that no save running now can
// still be writing, and that this user may take away.
TEST_F(DataFiles, ASaveRemovesOnlyTheStaleTemporariesOfItsTarget) {
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  // `age` is in seconds before now; a negative age puts the file's times in the future.
  const auto make = [](const std::string& path, std::time_t age) {
    write_file(path, "part of a save\r\n");
    timespec times[2] = {{std::time(nullptr) - age, 0}, {std::time(nullptr) - age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  // Each name fails one condition for removal: too new, five or seven characters at the end
  // instead of six, a character that is neither letter nor digit, no "applicants-" mark, another
  // target, no leading dot, a directory, a symbolic link.
  std::vector<std::string> kept = {
      ".bit.dat.applicants-Fresh1",  // written after the program started
      ".bit.dat.applicants-Ab12C",    ".bit.dat.applicants-Ab12Cde",
      ".bit.dat.applicants-Ab_2Cd",   ".bit.dat.Ab12Cd",
      ".bstud.dat.applicants-Ab12Cd", "bit.dat.applicants-Ab12Cd",
      ".bit.dat.applicants-Dir123",   ".bit.dat.applicants-Lnk123"};
  FaultyFileLayer layer;  // "the program's start"
  make("sub/.bit.dat.applicants-Ab12Cd", 3600);
  // One second is enough to lie before the start, as the time is also cut to whole seconds. This
  // file and the one above are the two that must go.
  make("sub/.bit.dat.applicants-000000", 1);
  make(".bit.dat.applicants-Ab12Cd", 3600);  // another directory's target
  for (const auto& name : kept) {
    const std::string path = "sub/" + name;
    if (name.ends_with("Dir123")) {
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    } else if (name.ends_with("Lnk123")) {
      ASSERT_EQ(::symlink("../bit.dat", path.c_str()), 0);
    } else {
      // An hour ahead is later than the layer's start by any clock, so this file could belong to a
      // save still running.
      make(path, name.ends_with("Fresh1") ? -3600 : 3600);
    }
  }
  // Someone else's stray file is theirs to remove; only root can make one here.
  if (::geteuid() == 0) {
    // Right in name and age, so its owner is the only thing that keeps it.
    make("sub/.bit.dat.applicants-Other1", 3600);
    ASSERT_EQ(::chown("sub/.bit.dat.applicants-Other1", 4321, 4321), 0);
    kept.push_back(".bit.dat.applicants-Other1");
  }
  fill_applicants();
  ASSERT_TRUE(base_save(applicants_, "sub/bit.dat", layer).ok());
  // Cuts off "sub/", four characters, to leave the bare file name.
  const std::string temp = layer.last_temp().substr(4);
  EXPECT_TRUE(temp.starts_with(".bit.dat.applicants-")) << temp;
  EXPECT_EQ(temp.size(), std::string(".bit.dat.applicants-").size() + 6) << temp;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator("sub")) {
    left.push_back(e.path().filename().string());
  }
  // The saved file itself is there as well. Both lists are sorted because a directory is listed in
  // no fixed order.
  kept.push_back("bit.dat");
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_TRUE(exists(".bit.dat.applicants-Ab12Cd"));
}

// Another member of the group saving the file must not lock the next operator out of it.
TEST_F(DataFiles, ASaveKeepsTheOwnerAndGroupWhereTheSystemAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  write_file("bit.dat", "old\r\n");
  ASSERT_EQ(::chown("bit.dat", 4321, 8765), 0);
  // 0660 lets the group write, which is of use only if the group itself is kept as well.
  ASSERT_EQ(::chmod("bit.dat", 0660), 0);
  fill_applicants();
  ASSERT_TRUE(base_save(applicants_, "bit.dat").ok());
  struct stat st;
  ASSERT_EQ(::stat("bit.dat", &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(read_file("bit.dat"), applicants_file());
}

// Under `ulimit -f`, with SIGXFSZ ignored as the program has it while it runs, the write
// fails with EFBIG like a full disk instead of killing the program.
TEST_F(DataFiles, ASaveOverTheFileSizeLimitFailsWith2001) {
  // Gives 200 records of some dozens of bytes each, far more than the 1000 bytes allowed below, so
  // the limit strikes during the write.
  for (int i = 0; i < 100; ++i) fill_applicants();
  write_file("bit.dat", "previous content\r\n");
  // In a child process of its own, which the limit and the signal's disposition die with.
  const auto save_under_limit = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const FileStatus status = base_save(applicants_, "bit.dat");
    // The child can tell its result only by its exit code, so all the checks are folded into one:
    // the right error, the old content kept and no temporary left behind.
    const bool as_expected = status.error == err::kWriteFailed && status.os_error == EFBIG &&
                             read_file("bit.dat") == "previous content\r\n" &&
                             names() == std::vector<std::string>{"bit.dat"};
    // Leaves at once, without the exit handlers and static destructors the child has inherited
    // from the test program.
    std::_Exit(as_expected ? 0 : 1);
  };
  EXPECT_EXIT(save_under_limit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DataFiles, FileExistsOnlyForWhatCanBeReadAndIsNoDirectory) {
  write_file("here.dat", "");
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  struct Case {
    const char* path;
    bool exists;
  };
  // Names are taken as they stand: a blank before or after is part of the name and is not trimmed.
  // The device and the pipe exist here although a load refuses both, so a true answer does not
  // promise that a load will work.
  const Case cases[] = {
      {"here.dat", true},  {"./here.dat", true}, {"missing.dat", false}, {"", false},
      {"sub", false},      {"sub/", false},      {" here.dat", false},   {"here.dat ", false},
      {"/dev/null", true}, {"pipe", true},  // and no wait for a writer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_exists(c.path), c.exists);
  }
}

TEST_F(DataFiles, ASaveThatCannotCreateItsFileFailsWith1027) {
  write_file("old.dat", "old\r\n");
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  struct Case {
    const char* name;
    std::string path;
    int os_error;
  };
  const Case cases[] = {
      {"empty name", "", ENOENT},
      {"a directory", "sub", EISDIR},
      {"a directory with a slash", "sub/", EISDIR},
      {"missing directory", "nowhere/bit.dat", ENOENT},
      {"a file taken for a directory", "old.dat/bit.dat", ENOTDIR},
  };
  fill_applicants();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileStatus status = base_save(applicants_, c.path);
    EXPECT_EQ(status.error, err::kFileOpen);
    EXPECT_EQ(status.os_error, c.os_error);
    EXPECT_EQ(status.file, c.path);
  }
  // Neither a temporary nor the missing directory "nowhere" may have been made on the way.
  EXPECT_EQ(names(), (std::vector<std::string>{"old.dat", "sub"}));
  EXPECT_EQ(read_file("old.dat"), "old\r\n");
}

// Every step of a save that can fail leaves the old file as it was and no new file behind.
TEST_F(DataFiles, AFailedSaveLeavesTheOldFileUntouched) {
  struct Case {
    const char* name;
    Op op;
    int os_error;
    int number;
  };
  // Faults before the first byte and at the rename count as failures to open; those from the write
  // to the close count as failed writes. Sync and close belong to the latter because a system may
  // report a lost write only there.
  const Case cases[] = {
      {"read-only file", Op::kProbeWrite, EACCES, err::kFileOpen},
      {"directory not writable", Op::kCreateTemp, EACCES, err::kFileOpen},
      {"write fails", Op::kWrite, EIO, err::kWriteFailed},
      {"over the file-size limit", Op::kWrite, EFBIG, err::kWriteFailed},
      {"flush fails", Op::kSync, EIO, err::kWriteFailed},
      {"close fails", Op::kClose, EIO, err::kWriteFailed},
      {"rename refused", Op::kRename, EBUSY, err::kFileOpen},
  };
  fill_applicants();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew in each round, so that one case that damages the file does not make the next
    // ones fail too.
    write_file("bit.dat", "previous content\r\n");
    FaultyFileLayer layer(c.op, c.os_error);
    const FileStatus status = base_save(applicants_, "bit.dat", layer);
    EXPECT_EQ(status.error, c.number);
    EXPECT_EQ(status.os_error, c.os_error);
    EXPECT_EQ(read_file("bit.dat"), "previous content\r\n");
    // The old file being the only name left shows that the temporary was removed after the
    // failure.
    EXPECT_EQ(names(), std::vector<std::string>{"bit.dat"});
  }
}

TEST_F(DataFiles, AFullDiskFailsWith2001AndKeepsTheOldFile) {
  // A base larger than one write block, so the disk fills in the middle.
  for (int i = 0; i < 5000; ++i) {
    base_append(applicants_,
                applicant("number"_f = static_cast<std::int16_t>(i), "surname"_f = "Иванов",
                          "first_name"_f = "Иван", "patronymic"_f = "Иванович", "sex"_f = "м",
                          "sheet_number"_f = 101, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5));
  }
  // The disk is full at the first byte, within the first records, and late in the file. Even at
  // one byte to a letter the 5000 lines come to about 349,000 bytes, so a room of 300,000 still
  // runs out before the end.
  for (const std::size_t room : {std::size_t{0}, std::size_t{100}, std::size_t{300000}}) {
    SCOPED_TRACE(room);
    write_file("bit.dat", "previous content\r\n");
    FaultyFileLayer layer;
    layer.fill_disk_after(room);
    const FileStatus status = base_save(applicants_, "bit.dat", layer);
    EXPECT_EQ(status.error, err::kWriteFailed);
    EXPECT_EQ(status.os_error, ENOSPC);
    EXPECT_EQ(read_file("bit.dat"), "previous content\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"bit.dat"});
  }
}

TEST_F(DataFiles, AFullDeviceFailsWith2001) {
  if (!make_device("full", 7)) GTEST_SKIP() << "mknod not permitted here";
  fill_applicants();
  const FileStatus status = base_save(applicants_, "full");
  EXPECT_EQ(status.error, err::kWriteFailed);
  EXPECT_EQ(status.os_error, ENOSPC);
  // Written in place, not renamed over: the device is still there.
  struct stat st;
  // A save that renamed a temporary over the name would leave a regular file here, so the type
  // tells the two ways of writing apart.
  ASSERT_EQ(::lstat("full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(names(), std::vector<std::string>{"full"});
}

TEST_F(DataFiles, ADeviceIsWrittenInPlace) {
  fill_applicants();
  // Needs no right to make devices, so it comes before the step that may skip the rest.
  EXPECT_TRUE(base_save(applicants_, "/dev/null").ok());
  if (!make_device("null", 3)) GTEST_SKIP() << "mknod not permitted here";
  FaultyFileLayer layer;
  EXPECT_TRUE(base_save(applicants_, "null", layer).ok());
  // The device keeps nothing to read back, so the bytes are taken from the layer they passed
  // through.
  EXPECT_EQ(layer.written(), applicants_file());
  struct stat st;
  ASSERT_EQ(::lstat("null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(names(), std::vector<std::string>{"null"});
}

// The replaced file is closed on a thread of its own, or at once where the program may use
// one processor only; it must be closed all the same.
TEST_F(DataFiles, AReplacingSaveLeavesNoFileOpen) {
  // The descriptor that lists the directory is counted too, but in each count alike, so the
  // comparisons hold.
  const auto open_files = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  fill_applicants();
  // There must be an old file for the first save to replace, or that save would have nothing to
  // close.
  write_file("bit.dat", "old\r\n");
  // The processors allowed at the start, kept both to choose one from and to restore at the end.
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  for (const bool one_cpu : {false, true}) {
    SCOPED_TRACE(one_cpu);
    if (one_cpu) {
      cpu_set_t one;
      CPU_ZERO(&one);
      // Takes the first processor this process may use; processor 0 may be outside the set, and
      // asking for it alone would then fail.
      int cpu = 0;
      while (!CPU_ISSET(cpu, &all)) ++cpu;
      CPU_SET(cpu, &one);
      ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
    const std::size_t before = open_files();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(base_save(applicants_, "bit.dat").ok());
    EXPECT_EQ(read_file("bit.dat"), applicants_file());
    if (one_cpu) {
      EXPECT_EQ(open_files(), before);  // closed before the save returned
    }
    // Waits up to 500 times 10 ms, five seconds, for the closing thread, and goes on as soon as
    // the count is back.
    for (int wait = 0; wait < 500 && open_files() > before; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(open_files(), before);
  }
  // The setting outlives the test, and later tests in this process would otherwise be held to one
  // processor.
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}

TEST_F(DataFiles, APipeWithoutReaderFailsAtOnce) {
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  fill_applicants();
  const FileStatus status = base_save(applicants_, "pipe");
  EXPECT_EQ(status.error, err::kFileOpen);
  // This is what a non-blocking open for writing gives on a pipe that nobody reads; a blocking
  // open would wait for a reader.
  EXPECT_EQ(status.os_error, ENXIO);
}

TEST_F(DataFiles, ASaveKeepsPermissionsAndSymbolicLinks) {
  fill_applicants();
  write_file("bit.dat", "old\r\n");
  // An unusual mode, which a newly created file would not get by chance, so finding it again means
  // it was carried over.
  ASSERT_EQ(::chmod("bit.dat", 0604), 0);
  ASSERT_TRUE(base_save(applicants_, "bit.dat").ok());
  struct stat st;
  ASSERT_EQ(::stat("bit.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  // A new file has no mode to keep, so the mask decides: 0666 without the bits of 027 is 0640. The
  // mask holds for the whole process and is put back right after the save.
  const mode_t old_mask = ::umask(027);
  ASSERT_TRUE(base_save(applicants_, "new.dat").ok());
  ::umask(old_mask);
  ASSERT_EQ(::stat("new.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_EQ(::mkdir("real", 0755), 0);
  write_file("real/target.dat", "old\r\n");
  ASSERT_EQ(::symlink("real/target.dat", "link.dat"), 0);
  ASSERT_TRUE(base_save(applicants_, "link.dat").ok());
  // lstat looks at the link itself: it must still be a link, with the new content in the file it
  // points to.
  ASSERT_EQ(::lstat("link.dat", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file("real/target.dat"), applicants_file());
  EXPECT_EQ(names(), (std::vector<std::string>{"bit.dat", "link.dat", "new.dat", "real"}));
}

// A recovery file's name was not the operator's choice: nothing but this user's own file is
// written over, and a link is replaced, never followed.
TEST_F(DataFiles, ASaveOfTheOwnFileOnlyWritesWhereNothingIsOrOverTheUsersOwnFile) {
  fill_applicants();
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas capture nothing. An ASSERT that fails
    // inside one leaves only that lambda, not the test.
    void (*plant)();  // makes "x.save", or not
    bool written;
    bool another_user = false;  // the layer acts as someone else
  };
  // The 0444 case must be refused even for root, who could write to the file all the same: the
  // owner's permission bit decides, not whether an open would succeed.
  const Case cases[] = {
      {"nothing there", [] {}, true},
      {"an own file", [] { write_file("x.save", "older\r\n"); }, true},
      {"an own file the group may not write",
       [] {
         write_file("x.save", "older\r\n");
         ASSERT_EQ(::chmod("x.save", 0600), 0);
       },
       true},
      {"a link to a file", [] { ASSERT_EQ(::symlink("victim", "x.save"), 0); }, false},
      {"a link to nowhere", [] { ASSERT_EQ(::symlink("nowhere", "x.save"), 0); }, false},
      {"a directory", [] { ASSERT_EQ(::mkdir("x.save", 0755), 0); }, false},
      {"a pipe", [] { ASSERT_EQ(::mkfifo("x.save", 0644), 0); }, false},
      {"an own file without the owner's write permission",
       [] {
         write_file("x.save", "older\r\n");
         ASSERT_EQ(::chmod("x.save", 0444), 0);
       },
       false},
      {"another user's file", [] { write_file("x.save", "older\r\n"); }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all also takes the directory that one case plants; on a link it removes the link and
    // not its target.
    std::filesystem::remove_all("x.save");
    write_file("victim", "the victim's\r\n");
    c.plant();
    FaultyFileLayer layer;
    // The file stays the real user's while the layer reports a different one, which gives another
    // user's file without needing root.
    if (c.another_user) layer.set_user(::geteuid() + 1);
    struct stat before {};
    const bool was_there = ::lstat("x.save", &before) == 0;
    const FileStatus status = base_save_own_file(applicants_, "x.save", layer);
    EXPECT_EQ(status.ok(), c.written);
    EXPECT_EQ(read_file("victim"), "the victim's\r\n");
    struct stat after {};
    // Something must be at the name afterwards if it was written or was there before. lstat also
    // finds the link to nowhere, where stat would fail.
    ASSERT_EQ(::lstat("x.save", &after), c.written || was_there ? 0 : -1);
    if (c.written) {
      EXPECT_TRUE(S_ISREG(after.st_mode));
      EXPECT_EQ(read_file("x.save"), applicants_file());
      EXPECT_TRUE(status.identity);
    } else {
      EXPECT_EQ(status.error, err::kFileOpen);
      // A refusal is reported as EEXIST whatever stood at the name.
      EXPECT_EQ(status.os_error, EEXIST);
      // The same inode and mode show that the thing found was neither replaced nor altered.
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"victim", "x.save"}));
  }
}

// Another program's rewrite that keeps the size and sets the times back (touch -r, cp -p) is
// still another state of the file: its change time moved on.
TEST_F(DataFiles, AFileRewrittenWithItsTimesSetBackIsNoLongerTheOneLoaded) {
  struct Case {
    const char* name;
    void (*rewrite)();
  };
  const Case cases[] = {
      {"in place",
       [] {
         const int fd = ::open("bit.dat", O_WRONLY);
         ASSERT_GE(fd, 0);
         // One byte written over the first keeps the size, so neither size nor modification time
         // will show the change.
         ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
         ::close(fd);
       }},
      {"removed and written anew",
       [] {
         const std::string bytes = read_file("bit.dat");
         // The file system may give the freed inode number to the new file, so the inode alone
         // cannot be relied on to tell the two apart.
         ASSERT_EQ(::unlink("bit.dat"), 0);
         write_file("bit.dat", bytes);
       }},
  };
  fill_applicants();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(base_save(applicants_, "bit.dat").ok());
    ApplicantBase loaded;
    const FileStatus status = base_load(loaded, "bit.dat");
    ASSERT_TRUE(status.identity);
    struct stat st;
    // Taken before the rewrite, as these are the times to be set back afterwards.
    ASSERT_EQ(::stat("bit.dat", &st), 0);
    // The clock the file system stamps with may not have moved on yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.rewrite();
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // Sets access and modification time only; the change time cannot be set this way, and this
    // call itself moves it on.
    ASSERT_EQ(::utimensat(AT_FDCWD, "bit.dat", times, 0), 0);
    const FileResult<FileInfo> now = posix_file_layer().status("bit.dat");
    ASSERT_EQ(now.error, 0);
    EXPECT_EQ(now.value.identity.size, status.identity->size);
    EXPECT_EQ(now.value.identity.modified, status.identity->modified);
    // With size and modification time equal, the difference must lie in the rest of the identity.
    EXPECT_NE(now.value.identity, *status.identity);
  }
}

// What a refused name was, for the words of the refusal.
TEST_F(DataFiles, ALoadTellsWhatItFoundInsteadOfARegularFile) {
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "sock");
  // Binding makes the socket's name in the current directory; a relative name also fits the short
  // sun_path however long the directory's path is.
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* path;
    FileKind kind;
  };
  for (const Case& c : {Case{"pipe", FileKind::kPipe}, Case{"/dev/null", FileKind::kDevice},
                        Case{"sock", FileKind::kSocket}}) {
    SCOPED_TRACE(c.path);
    const FileStatus status = base_load(students_, c.path);
    EXPECT_EQ(status.error, err::kFileOpen);
    // Linux refuses to open a socket file with an error of its own, yet 0 is expected here too:
    // the kind found is the answer, not a failed open.
    EXPECT_EQ(status.os_error, 0);
    EXPECT_EQ(status.not_regular, c.kind);
    EXPECT_FALSE(status.missing());
  }
  ::close(sock);
}

}  // namespace
}  // namespace applicants
