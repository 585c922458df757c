// The recovery files: written when the program is ended from outside, announced at the next
// start.

#include "files/recovery.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/data_files.hpp"
#include "base/file_fixture.hpp"
#include "support/harness.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;
using test::applicant;
using test::cp;
using test::padded;
using Op = test::FaultyFileLayer::Op;

const ApplicantRecord kIvanov = applicant(1, "Иванов", "Иван", "Иванович", "м", 101, 5, 4, 5);
const StudentRecord kStudent{3, {cp("Сидоров"), cp("Сидор"), cp("Сидорович")}, 103, 12};

std::string ivanov_line() {
  return cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n");
}
std::string student_line() {
  return cp("студент(3,фио(\"Сидоров\",\"Сидор\",\"Сидорович\"),103,12)\r\n");
}

class Recovery : public test::FileTest {
 protected:
  void fresh_dir() {
    temp_.reset();
    temp_.emplace();
    dir_ = temp_->path().string();
  }
  // Sets the modification time of `path` to `seconds` ago.
  static void age(const char* path, std::time_t seconds) {
    const std::time_t then = std::time(nullptr) - seconds;
    const timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0);
  }
};

TEST_F(Recovery, WritesEachChangedBaseThatHoldsRecordsBesideItsDataFile) {
  struct Case {
    const char* name;
    void (*change)(Bases&, FileLedger&);
    std::vector<std::string> files;  // sorted, after "bit.dat"
  };
  const Case cases[] = {
      {"nothing changed", [](Bases&, FileLedger&) {}, {"bit.dat"}},
      {"an applicant added",
       [](Bases& b, FileLedger&) { base_append(b.applicants, kIvanov); },
       {"bit.dat", "bit.dat.save"}},
      {"both changed",
       [](Bases& b, FileLedger&) {
         base_append(b.applicants, kIvanov);
         base_append(b.students, kStudent);
       },
       {"bit.dat", "bit.dat.save", "bstud.dat.save"}},
      {"changed, then saved",
       [](Bases& b, FileLedger& l) {
         base_append(b.applicants, kIvanov);
         l.mark_on_disk(b.applicants, base_save(b.applicants, "other.dat"), posix_file_layer());
       },
       {"bit.dat", "other.dat"}},
      {"changed, then emptied",
       [](Bases& b, FileLedger&) {
         base_append(b.students, kStudent);
         base_clear(b.students);
       },
       {"bit.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_dir();
    write_file("bit.dat", "the last save\r\n");
    Bases bases;
    FileLedger ledger(bases);
    c.change(bases, ledger);
    save_for_recovery(bases, ledger);
    EXPECT_EQ(names(), c.files);
    EXPECT_EQ(read_file("bit.dat"), "the last save\r\n");
    if (exists("bit.dat.save")) {
      EXPECT_EQ(read_file("bit.dat.save"), ivanov_line());
    }
    if (exists("bstud.dat.save")) {
      EXPECT_EQ(read_file("bstud.dat.save"), student_line());
    }
  }
}

TEST_F(Recovery, ReplacesAnOlderRecoveryFileWholeAndGoesOnPastAFailure) {
  write_file("bit.dat.save", "an older recovery, longer than the new one\r\n");
  Bases bases;
  FileLedger ledger(bases);
  base_append(bases.applicants, kIvanov);
  base_append(bases.students, kStudent);
  save_for_recovery(bases, ledger);
  EXPECT_EQ(read_file("bit.dat.save"), ivanov_line());

  // The first file cannot be written: the second still is, and nothing is thrown.
  std::remove("bstud.dat.save");
  write_file("bit.dat.save", "kept\r\n");
  test::FaultyFileLayer layer(Op::kCreateTemp, ENOSPC);
  save_for_recovery(bases, ledger, layer);
  EXPECT_EQ(read_file("bit.dat.save"), "kept\r\n");
  EXPECT_EQ(read_file("bstud.dat.save"), student_line());
  EXPECT_EQ(names(), (std::vector<std::string>{"bit.dat.save", "bstud.dat.save"}));
}

// The message window's interior: screen rows 7 to 12, columns 19 to 56.
std::string message_row(const test::Harness& h, int r) { return h.text(7 + r, 19, 38); }
std::string centred(std::string_view utf8) {
  const int length = static_cast<int>(cp(utf8).size());
  return padded(std::string((38 - length) / 2, ' ') + std::string(utf8), 38);
}

TEST_F(Recovery, AFileNewerThanItsDataFileOrWithoutOneIsAnnouncedUntilAKey) {
  struct Case {
    const char* name;
    void (*make)();
    std::vector<std::string> announced;
  };
  const Case cases[] = {
      {"none", [] {}, {}},
      {"no data file", [] { write_file("bit.dat.save", ""); }, {"bit.dat.save"}},
      {"newer than its data file",
       [] {
         write_file("bstud.dat", "");
         age("bstud.dat", 60);
         write_file("bstud.dat.save", "");
       },
       {"bstud.dat.save"}},
      {"older than its data file",
       [] {
         write_file("bit.dat.save", "");
         age("bit.dat.save", 60);
         write_file("bit.dat", "");
       },
       {}},
      {"a directory", [] { ::mkdir("bit.dat.save", 0755); }, {}},
      {"both",
       [] {
         write_file("bstud.dat.save", "");
         write_file("bit.dat.save", "");
       },
       {"bit.dat.save", "bstud.dat.save"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_dir();
    c.make();
    const auto started = [] {
      auto h = std::make_unique<test::Harness>();
      h->console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
      return h;
    };
    // The window of file i waits after i keys.
    for (std::size_t i = 0; i < c.announced.size(); ++i) {
      SCOPED_TRACE(c.announced[i]);
      const auto h = started();
      h->type(std::string(i, ' '));
      EXPECT_FALSE(h->run([&] { announce_recovery_files(h->console); }));
      const std::string choice = c.announced[i].starts_with("bit") ? "1" : "3";
      EXPECT_EQ(h->text(6, 31, 14), "Предупреждение");
      EXPECT_EQ(h->attr(6, 18), 0x4F);
      EXPECT_EQ(h->attr(7, 19), 0x4A);
      EXPECT_EQ(message_row(*h, 0), centred("Несохраненные данные прошлой работы"));
      EXPECT_EQ(message_row(*h, 1), centred("записаны в файл " + c.announced[i]));
      EXPECT_EQ(message_row(*h, 2), centred("Их можно загрузить под этим именем"));
      EXPECT_EQ(message_row(*h, 3), centred("в меню \"Загрузка базы\", пункт " + choice));
      EXPECT_EQ(message_row(*h, 5), padded("        Нажмите на любую клавишу", 38));
    }
    const auto h = started();
    const Screen before = h->console.screen();
    h->type(std::string(c.announced.size(), ' '));
    EXPECT_TRUE(h->run([&] { announce_recovery_files(h->console); }));
    EXPECT_EQ(h->console.screen(), before);
    EXPECT_EQ(h->term.pending_keys(), 0u);
    EXPECT_TRUE(h->term.tones().empty());
  }
}

}  // namespace
}  // namespace applicants
