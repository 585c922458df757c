// The recovery files: written when the program is ended from outside, announced at the next
// start.

#include "files/recovery.hpp"

#include <unistd.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/kept_work_words.hpp"
#include "base/data_files.hpp"
#include "base/file_fixture.hpp"
#include "files/load_save.hpp"
#include "support/harness.hpp"
#include "support/sample_applicants.hpp"
#include "support/store_site.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;
using test::applicant;
using test::operator""_f;
using test::cp;
using test::kIvanov;
using test::padded;
using Op = test::FaultyFileLayer::Op;

// student_line() spells out the same values as text, so a change here needs the matching change
// there.
const StudentRecord kStudent{3, {cp("Сидоров"), cp("Сидор"), cp("Сидорович")}, 103, 12};

// The exact bytes a recovery file must hold for a base with kIvanov alone. The literal is UTF-8
// and goes through cp(), because the files are compared in CP866, and the line ends in CR LF.
std::string ivanov_line() {
  return cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))\r\n");
}
std::string student_line() {
  return cp("студент(3,фио(\"Сидоров\",\"Сидор\",\"Сидорович\"),103,12)\r\n");
}

// The tests name their files by relative paths, so they work inside the temporary directory; dir_
// is needed only where an absolute path is wanted, as for a home directory.
class Recovery : public test::FileTest {
 protected:
  // Called once per table case, so that files left by one case cannot turn up in names() of the
  // next. dir_ is set again because the new directory has another path.
  void fresh_dir() {
    temp_.reset();
    temp_.emplace();
    dir_ = temp_->path().string();
  }
  // Sets the modification time of `path` to `seconds` ago.
  static void age(const char* path, std::time_t seconds) {
    const std::time_t then = std::time(nullptr) - seconds;
    const timespec times[2] = {{then, 0}, {then, 0}};
    // ASSERT_EQ leaves only this helper on failure; the calling test goes on with the file's time
    // unchanged.
    ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0);
  }
};

TEST_F(Recovery, WritesEachChangedBaseThatHoldsRecordsBesideItsDataFile) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; they
    // reach the bases and the ledger through their arguments.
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
         // The ledger is told the result of the save, and that clears the base's unsaved state
         // even though the file is other.dat and not the usual bit.dat. Hence no bit.dat.save is
         // expected in this case.
         l.mark_on_disk(b.applicants, base_save(b.applicants, "other.dat"), posix_file_layer());
       },
       {"bit.dat", "other.dat"}},
      {"changed, then emptied",
       [](Bases& b, FileLedger&) {
         base_append(b.students, kStudent);
         // The base has changed but holds no records, so there is nothing to recover and no file
         // may appear.
         base_clear(b.students);
       },
       {"bit.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_dir();
    // A marker text, not a real base: the check after the save shows that recovery writes beside
    // the data file and never into it.
    write_file("bit.dat", "the last save\r\n");
    Bases bases;
    // The ledger is made while the bases are still empty, so whatever the case adds afterwards
    // counts as unsaved.
    FileLedger ledger(bases);
    c.change(bases, ledger);
    save_for_recovery(bases, ledger);
    EXPECT_EQ(names(), c.files);
    EXPECT_EQ(read_file("bit.dat"), "the last save\r\n");
    // names() has already settled which files must exist; these branches only check the contents
    // of those that do.
    if (exists("bit.dat.save")) {
      EXPECT_EQ(read_file("bit.dat.save"), ivanov_line());
    }
    if (exists("bstud.dat.save")) {
      EXPECT_EQ(read_file("bstud.dat.save"), student_line());
    }
  }
}

// An older recovery file may be the only copy of some earlier work, another program's
// included: it is kept, and each later write takes the next free name.
TEST_F(Recovery, AnOlderRecoveryFileIsKeptAndTheWorkTakesTheNextNameGoingOnPastAFailure) {
  write_file("bit.dat.save", "an older recovery\r\n");
  Bases bases;
  FileLedger ledger(bases);
  base_append(bases.applicants, kIvanov);
  base_append(bases.students, kStudent);
  EXPECT_EQ(kept_work_lines(save_for_recovery(bases, ledger)),
            (std::vector<std::string>{
                "applicants: the unsaved applicants are in bit.dat.save.1, not in bit.dat.save",
                "applicants: the unsaved students (BSTUD) are in bstud.dat.save"}));
  EXPECT_EQ(read_file("bit.dat.save"), "an older recovery\r\n");
  EXPECT_EQ(read_file("bit.dat.save.1"), ivanov_line());
  save_for_recovery(bases, ledger);
  EXPECT_EQ(read_file("bit.dat.save.2"), ivanov_line()) << "this run's own earlier one too";
  EXPECT_EQ(read_file("bstud.dat.save.1"), student_line());

  // The first file cannot be written: the second still is, and nothing is thrown.
  for (const char* name :
       {"bit.dat.save.1", "bit.dat.save.2", "bstud.dat.save", "bstud.dat.save.1"}) {
    std::remove(name);
  }
  write_file("bit.dat.save", "kept\r\n");
  test::FaultyFileLayer layer(Op::kCreateTemp, ENOSPC);
  save_for_recovery(bases, ledger, layer);
  EXPECT_EQ(read_file("bit.dat.save"), "kept\r\n");
  EXPECT_EQ(read_file("bstud.dat.save"), student_line());
  EXPECT_EQ(names(), (std::vector<std::string>{"bit.dat.save", "bstud.dat.save"}));
}

// A layer in whose current directory nothing can be created, as in a directory this user
// may not write (which root always may) or on a read-only mount.
class UnwritableHere : public test::FaultyFileLayer {
 public:
  FileResult<TempFile> create_temp(const std::string& target) override {
    if (target.find('/') == std::string::npos) return FileResult<TempFile>::failure(EACCES);
    return FaultyFileLayer::create_temp(target);
  }
};

TEST_F(Recovery, ANameTakenByAnythingButTheUsersOwnFileIsLeftAloneAndTheWorkGoesBesideIt) {
  struct Case {
    const char* name;
    void (*plant)();
    bool another_user = false;  // the layer acts as someone else: no file here is its own
  };
  const Case cases[] = {
      {"a link to another file", [] { ASSERT_EQ(::symlink("victim", "bit.dat.save"), 0); }},
      {"a link to nowhere", [] { ASSERT_EQ(::symlink("nowhere", "bit.dat.save"), 0); }},
      {"a directory", [] { ASSERT_EQ(::mkdir("bit.dat.save", 0755), 0); }},
      {"a named pipe", [] { ASSERT_EQ(::mkfifo("bit.dat.save", 0644), 0); }},
      {"a file its owner may not write",
       [] {
         write_file("bit.dat.save", "read-only\r\n");
         ASSERT_EQ(::chmod("bit.dat.save", 0444), 0);
       }},
      {"another user's file", [] { write_file("bit.dat.save", "theirs\r\n"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_dir();
    write_file("victim", "the victim's\r\n");
    c.plant();
    struct stat planted;
    ASSERT_EQ(::lstat("bit.dat.save", &planted), 0);
    const std::string planted_bytes = S_ISREG(planted.st_mode) ? read_file("bit.dat.save") : "";
    Bases bases;
    FileLedger ledger(bases);
    base_append(bases.applicants, kIvanov);
    test::FaultyFileLayer layer;
    if (c.another_user) layer.set_user(planted.st_uid + 1);
    const auto lines = kept_work_lines(save_for_recovery(bases, ledger, layer));
    EXPECT_EQ(read_file("bit.dat.save.1"), ivanov_line());
    EXPECT_EQ(lines, std::vector<std::string>{
                         "applicants: the unsaved applicants are in bit.dat.save.1, not in "
                         "bit.dat.save"});
    // Left as it was planted, and so is what a link points to.
    struct stat now;
    ASSERT_EQ(::lstat("bit.dat.save", &now), 0);
    EXPECT_EQ(now.st_ino, planted.st_ino);
    EXPECT_EQ(now.st_mode, planted.st_mode);
    if (S_ISREG(now.st_mode)) {
      EXPECT_EQ(read_file("bit.dat.save"), planted_bytes);
    }
    EXPECT_EQ(read_file("victim"), "the victim's\r\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"bit.dat.save", "bit.dat.save.1", "victim"}));
  }
}

TEST_F(Recovery, TheOtherNamesAreTriedInTurnThenTheHomeDirectory) {
  struct Case {
    const char* name;
    int links;             // bit.dat.save and that many more names beside it are links
    bool unwritable_here;  // nothing can be created in the current directory
    bool home;             // the user has a home directory
    std::string went_to;   // under the test directory; "" when nowhere
    std::string line;
  };
  const Case cases[] = {
      {"the fifth name", 3, false, true, "bit.dat.save.4",
       "applicants: the unsaved applicants are in bit.dat.save.4, not in bit.dat.save"},
      {"every name beside it taken", kOtherRecoveryNames, false, true, "home/bit.dat.save",
       "applicants: the unsaved applicants are in $HOME/bit.dat.save, not in bit.dat.save"},
      {"a directory that cannot be written", 0, true, true, "home/bit.dat.save",
       "applicants: the unsaved applicants are in $HOME/bit.dat.save, not in bit.dat.save"},
      {"nowhere to go", 0, true, false, "",
       "applicants: the unsaved applicants could not be written to bit.dat.save or any other "
       "recovery name (bit.dat.save.1: Permission denied)"},
      {"everything taken", kOtherRecoveryNames, false, false, "",
       "applicants: the unsaved applicants could not be written to bit.dat.save or any other "
       "recovery name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_dir();
    ASSERT_EQ(::mkdir("home", 0755), 0);
    write_file("victim", "");
    ASSERT_EQ(::symlink("victim", "bit.dat.save"), 0);
    for (int i = 1; i <= c.links; ++i) {
      ASSERT_EQ(::symlink("victim", ("bit.dat.save." + std::to_string(i)).c_str()), 0);
    }
    Bases bases;
    FileLedger ledger(bases);
    base_append(bases.applicants, kIvanov);
    std::unique_ptr<test::FaultyFileLayer> layer;
    if (c.unwritable_here) {
      layer = std::make_unique<UnwritableHere>();
    } else {
      layer = std::make_unique<test::FaultyFileLayer>();
    }
    if (c.home) layer->set_home(dir_ + "/home");
    std::vector<std::string> lines = kept_work_lines(save_for_recovery(bases, ledger, *layer));
    for (auto& line : lines) {
      if (const auto at = line.find(dir_ + "/home"); at != std::string::npos) {
        line.replace(at, dir_.size() + 5, "$HOME");
      }
    }
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
    if (!c.went_to.empty()) {
      EXPECT_EQ(read_file(c.went_to), ivanov_line());
    }
    EXPECT_EQ(read_file("victim"), "");
    // Nothing else was written, and no temporary is left anywhere.
    const auto home_names = [] {
      std::vector<std::string> out;
      for (const auto& e : std::filesystem::directory_iterator("home")) {
        out.push_back(e.path().filename().string());
      }
      return out;
    }();
    EXPECT_EQ(home_names.size(), c.went_to.starts_with("home/") ? 1u : 0u);
    EXPECT_EQ(names().size(),
              3u + static_cast<std::size_t>(c.links) + (c.went_to.starts_with("bit") ? 1u : 0u));
  }
}

TEST_F(Recovery, AnOlderRecoveryFileUnderAnotherNameIsKeptToo) {
  ASSERT_EQ(::symlink("victim", "bit.dat.save"), 0);
  write_file("bit.dat.save.1", "an older recovery\r\n");
  Bases bases;
  FileLedger ledger(bases);
  base_append(bases.applicants, kIvanov);
  test::FaultyFileLayer layer;
  save_for_recovery(bases, ledger, layer);
  EXPECT_EQ(read_file("bit.dat.save.1"), "an older recovery\r\n");
  EXPECT_EQ(read_file("bit.dat.save.2"), ivanov_line());
  EXPECT_FALSE(exists("victim"));  // the dangling link was not followed either
}

// Reads a named pipe to its end on a thread of its own. The pipe is open at both ends from
// the start, so a save finds its reader there and the end comes only with finish().
class PipeReader {
 public:
  // The read end is opened first and without blocking, since a blocking open would wait for a
  // writer. The write end then finds a reader and opens at once. O_NONBLOCK is cleared before the
  // thread starts, or its first read of the empty pipe would fail and end the loop.
  explicit PipeReader(const char* path)
      : read_(::open(path, O_RDONLY | O_NONBLOCK)), hold_(::open(path, O_WRONLY)) {
    ::fcntl(read_, F_SETFL, 0);
    thread_ = std::thread([this] {
      char block[4096];
      // read returns 0 only when no writer is left. hold_ keeps one open, so the loop outlasts a
      // save that closes its own end.
      for (ssize_t n; (n = ::read(read_, block, sizeof block)) > 0;) got_.append(block, n);
    });
  }
  // Everything written to the pipe by then.
  std::string finish() {
    ::close(hold_);
    // Closing hold_ must come before the join, or the thread would wait for ever. The join must
    // come before got_ is read, as the thread fills it without a lock. A reader has to be finished
    // before it is destroyed, because destroying a joinable std::thread terminates the program.
    thread_.join();
    ::close(read_);
    return got_;
  }

 private:
  // Members are initialised in the order of declaration, so read_ must stay ahead of hold_:
  // opening the write end blocks while the pipe has no reader.
  int read_;
  int hold_;
  std::string got_;
  std::thread thread_;
};

// A save to a device or a pipe leaves no file on the disk that holds the base.
TEST_F(Recovery, ABaseSavedToADeviceOrAPipeIsStillUnsavedForTheRecovery) {
  const bool have_null = make_device("null", 3);
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  std::vector<const char*> files = {"pipe"};
  if (have_null) files.push_back("null");
  for (const char* file : files) {
    SCOPED_TRACE(file);
    std::remove("bit.dat.save");
    std::optional<PipeReader> reader;
    if (std::string(file) == "pipe") reader.emplace("pipe");
    test::Harness h;
    h.console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
    FileLedger ledger(h.bases);
    ApplicantList alone(h.bases.applicants);
    base_append(h.bases.applicants, kIvanov);
    h.type(std::string(file) + "<Enter>");
    EXPECT_FALSE(h.run([&] { perform_save(h.console, h.bases.students, ledger, alone, 1); }));
    EXPECT_EQ(h.text(9, 19, 38), padded("          ОПЕРАЦИЯ ВЫПОЛНЕНА", 38));
    if (reader) {
      EXPECT_EQ(reader->finish(), ivanov_line());
    }
    EXPECT_EQ(kept_work_lines(save_for_recovery(h.bases, ledger)),
              std::vector<std::string>{"applicants: the unsaved applicants are in bit.dat.save"});
    EXPECT_EQ(read_file("bit.dat.save"), ivanov_line());
  }
}

// The message window's interior: screen rows 7 to 12, columns 19 to 56.
std::string message_row(const test::Harness& h, int r) { return h.text(7 + r, 19, 38); }
std::string centred(std::string_view utf8) {
  // The length is taken in CP866, where a letter is one byte and one column; in UTF-8 a Cyrillic
  // letter would count twice. A text of 35 columns gets (38 - 35) / 2 = 1 space on the left, and
  // the odd one falls on the right.
  const int length = static_cast<int>(cp(utf8).size());
  return padded(std::string((38 - length) / 2, ' ') + std::string(utf8), 38);
}

// Whatever its age beside its data file: work found under a recovery name is not in the data
// file for all anyone knows.
TEST_F(Recovery, EveryRecoveryFileIsAnnouncedUntilAKey) {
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
       {"bit.dat.save"}},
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

// The names announce_recovery_files shows, window by window (UTF-8), until it returns.
std::vector<std::string> announced(test::FaultyFileLayer& layer) {
  std::vector<std::string> names;
  for (std::size_t keys = 0;; ++keys) {
    test::Harness h;
    h.console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
    h.type(std::string(keys, ' '));
    if (h.run([&] { announce_recovery_files(h.console, false, layer); })) return names;
    const auto trimmed = [&](int r) {
      std::string row = message_row(h, r);
      row.erase(0, row.find_first_not_of(' '));
      row.erase(row.find_last_not_of(' ') + 1);
      return row;
    };
    const std::string lead = "записаны в файл";
    std::string name = trimmed(1) == lead ? trimmed(2) : trimmed(1).substr(lead.size() + 1);
    // Whatever the layout, the rest of the window says the same.
    const int next = trimmed(1) == lead ? 3 : 2;
    EXPECT_EQ(trimmed(next), "Их можно загрузить под этим именем") << name;
    EXPECT_EQ(trimmed(next + 1), "в меню \"Загрузка базы\", пункт 1") << name;
    EXPECT_EQ(message_row(h, 5), padded("        Нажмите на любую клавишу", 38)) << name;
    names.push_back(name);
    if (keys > 30) return names;
  }
}

TEST_F(Recovery, EveryRecoveryNameOfTheUsersOwnIsAnnouncedAndNothingPlanted) {
  ASSERT_EQ(::mkdir("h", 0755), 0);
  write_file("victim", "");
  ASSERT_EQ(::symlink("victim", "bit.dat.save"), 0);  // newer than bit.dat, but planted
  // The gaps are deliberate: .9 must be found though .2 to .8 are missing, and in the home
  // directory .2 though there is no .1.
  write_file("bit.dat.save.1", "");
  write_file("bit.dat.save.9", "");
  write_file("h/bit.dat.save", "");
  write_file("h/bit.dat.save.2", "");
  test::FaultyFileLayer layer;
  layer.set_home(dir_ + "/h");
  const std::string home = dir_ + "/h/";
  // A path longer than fits beside the words stands on a row of its own, cut to the width.
  const auto shown = [](const std::string& path) { return path.substr(0, 38); };
  // The current directory comes first, then the home directory, each with the plain name ahead of
  // the numbered ones.
  EXPECT_EQ(announced(layer), (std::vector<std::string>{"bit.dat.save.1", "bit.dat.save.9",
                                                        shown(home + "bit.dat.save"),
                                                        shown(home + "bit.dat.save.2")}));

  // The home directory that is the current one shows each file once.
  layer.set_home(dir_);
  EXPECT_EQ(announced(layer), (std::vector<std::string>{"bit.dat.save.1", "bit.dat.save.9"}));

  // Files of another user are not taken for this user's work.
  layer.set_user(::geteuid() + 1);
  EXPECT_TRUE(announced(layer).empty());
}

TEST_F(Recovery, ADataFileThatIsADirectoryCountsAsMissing) {
  write_file("bit.dat.save", "");
  // By its time alone the recovery file is older than bit.dat and would not be announced. It is
  // announced only because a directory does not count as a data file.
  age("bit.dat.save", 60);
  ASSERT_EQ(::mkdir("bit.dat", 0755), 0);
  test::FaultyFileLayer layer;
  EXPECT_EQ(announced(layer), std::vector<std::string>{"bit.dat.save"});
}

}  // namespace
}  // namespace applicants

namespace applicants {
namespace {

// On a shared store the load menu's choice 1 would put the applicants' recovery file over
// every other desk's work: the notice does not send the operator there.
TEST_F(Recovery, OnASharedStoreTheApplicantsFileIsNotSentToTheLoadMenu) {
  write_file("bit.dat.save", "");
  write_file("bstud.dat.save", "");
  test::FaultyFileLayer layer;
  const std::pair<int, std::string> windows[] = {{0, "в программе без общей базы"},
                                                 {1, "в меню \"Загрузка базы\", пункт 3"}};
  for (const auto& [keys, last] : windows) {
    test::Harness h;
    h.console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
    h.type(std::string(static_cast<std::size_t>(keys), ' '));
    EXPECT_FALSE(h.run([&] { announce_recovery_files(h.console, true, layer); }));
    EXPECT_EQ(message_row(h, 3), centred(last));
  }

  // A store's changes are offered by a start on that store; one without says where they are.
  write_file("bit.dat.changes", "");
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    test::Harness h;
    h.console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
    h.type("  ");
    EXPECT_EQ(h.run([&] { announce_recovery_files(h.console, shared, layer); }), shared);
    if (!shared) {
      EXPECT_EQ(message_row(h, 0), centred("Изменения общей базы"));
      EXPECT_EQ(message_row(h, 1), centred("записаны в файл bit.dat.changes"));
      EXPECT_EQ(message_row(h, 2), centred("Они будут предложены при"));
      EXPECT_EQ(message_row(h, 3), centred("запуске с той же общей базой"));
    }
  }
}

// Every kind of change, kept while another program holds the store's lock, written out and
// read back as it was, then committed by another list on the same store, once.
TEST_F(Recovery, WaitingChangesOfEveryKindAreWrittenReadBackAndCommittedElsewhere) {
  using Kind = ApplicantList::WaitingChange::Kind;
  const std::string db = dir_ + "/shared.db";
  const std::string uri = "sqlite:" + db;
  const ApplicantRecord petrov = applicant(
      "number"_f = 21, "surname"_f = "Петров", "first_name"_f = "Пётр", "patronymic"_f = "Петрович",
      "sex"_f = "м", "sheet_number"_f = 501, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5);
  ApplicantRecord edited = kIvanov;
  edited.full_name.surname = cp("Иванова");
  ApplicantBase base;
  ApplicantList list(base, store::open_store(uri));
  list.load();
  ASSERT_EQ(list.append(kIvanov), ApplicantList::Outcome::kDone);
  ASSERT_EQ(list.append(petrov), ApplicantList::Outcome::kDone);
  const auto held = test::stored(*store::open_store(uri));
  ASSERT_EQ(held.size(), 2U);
  const std::vector<ApplicantList::WaitingChange> changes = {
      {Kind::kReplace, store::new_token(), held[0].id, held[0].version, edited, {}},
      {Kind::kRemove, store::new_token(), held[1].id, held[1].version, {}, {}},
      {Kind::kAppend, store::new_token(), 0, 0, petrov, {}},
      {Kind::kReplaceAll, store::new_token(), 0, 0, {}, {petrov, kIvanov}},
      {Kind::kAppend, store::new_token(), 0, 0, edited, {}},
  };
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(list.resume(changes), ApplicantList::Outcome::kKept);
  const auto written = save_waiting_changes(list);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->path, std::string(kChangesRecoveryFile)) << why_not_kept(*written);
  const auto back = read_waiting_changes(written->path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->store, uri);
  ASSERT_EQ(back->changes.size(), changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& a = back->changes[i];
    const auto& b = changes[i];
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.token, b.token);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.record, b.record);
    EXPECT_EQ(a.records, b.records);
  }

  // Cut short, or not a changes file at all: nothing is read from it.
  const std::string bytes = read_file(written->path);
  write_file("cut", bytes.substr(0, bytes.size() - 5));
  EXPECT_FALSE(read_waiting_changes("cut").has_value());
  write_file("cut", ivanov_line());
  EXPECT_FALSE(read_waiting_changes("cut").has_value());

  const std::vector<ApplicantRecord> meant = {petrov, kIvanov, edited};
  ApplicantBase elsewhere_base;
  ApplicantList elsewhere(elsewhere_base, store::open_store(uri));
  elsewhere.load();
  EXPECT_EQ(elsewhere.resume(back->changes), ApplicantList::Outcome::kDone);
  EXPECT_EQ(test::records(elsewhere_base), meant);
  // Given again, nothing is made twice.
  EXPECT_EQ(elsewhere.resume(back->changes), ApplicantList::Outcome::kDone);
  EXPECT_EQ(test::stored_records(*store::open_store(uri)), meant);
  // A change of a record gone since, under a token of its own, is refused as any conflict.
  auto stale = back->changes[0];
  stale.token = store::new_token();
  EXPECT_EQ(elsewhere.resume({stale}), ApplicantList::Outcome::kConflict);
  EXPECT_EQ(elsewhere.waiting(), 0U);
  EXPECT_EQ(test::stored_records(*store::open_store(uri)), meant);
}

}  // namespace
}  // namespace applicants
