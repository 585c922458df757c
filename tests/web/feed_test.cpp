// Where the pages' lists come from: a data file read again when another file takes its name,
// the last good list kept with a notice when it cannot be read, a shared store followed
// through the list's catch-up, and the static export of the pages.

#include "web/feed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/data_files.hpp"
#include "list/applicant_list.hpp"
#include "store/store.hpp"
#include "support/harness.hpp"
#include "support/temp_dir.hpp"
#include "text/cp866.hpp"
#include "web/server.hpp"
#include "web/site.hpp"

namespace applicants::web {
namespace {

using test::applicant;
using test::operator""_f;

// Drives feeds by hand and reads the outcome as a page request would. A test writes a source into
// its own temporary directory, opens a feed that fills a Lists, changes the source, calls poll(),
// and then asks a Site over the same Lists for CSV, so what is compared has passed the whole way
// from source to response. The Lists is the state the feed and the Site share; it is declared
// before the feed, which is therefore destroyed first. The export test needs no feed: it runs
// export_html on a data file and looks at the directory left behind.
std::string csv(const Lists& lists, const std::string& path = "/") {
  Request request;
  request.path = path;
  request.params = {{"format", "csv"}};
  return Site(lists, {}).respond(request).body;
}

// A failed ASSERT ends only this helper, not the calling test, which goes on with the failure
// recorded.
void save(const std::string& path, const std::vector<ApplicantRecord>& records) {
  ApplicantBase base;
  for (const ApplicantRecord& r : records) base_append(base, r);
  ASSERT_TRUE(base_save(base, path).ok());
}

// The rankings below depend on the totals: 5 + 4 + 5 = 14 here and 3 + 4 + 4 = 11 for kSecond, so
// this record ranks first.
const ApplicantRecord kFirst =
    applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван", "sex"_f = "м",
              "sheet_number"_f = 101, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5);
const ApplicantRecord kSecond =
    applicant("number"_f = 2, "surname"_f = "Петрова", "first_name"_f = "Анна", "sex"_f = "ж",
              "sheet_number"_f = 102, "mark1"_f = 3, "mark2"_f = 4, "mark3"_f = 4);

TEST(Feed, ADataFileIsReadAgainWhenReplacedAndTheLastGoodListKeptWhenItBreaks) {
  test::TempDir dir;
  const std::string path = (dir.path() / "bit.dat").string();
  save(path, {kFirst});
  Lists lists;
  std::ostringstream err;
  std::string error;
  const auto feed = open_feed(path, "", lists, err, error);
  ASSERT_TRUE(feed) << error;
  EXPECT_NE(csv(lists).find("Иванов"), std::string::npos);
  // The mark for the checks that follow: a poll with nothing new must leave the number equal, a
  // replaced file must raise it.
  const std::uint64_t first = lists.read()->change;

  feed->poll();  // nothing new
  EXPECT_EQ(lists.read()->change, first);

  save(path, {kFirst, kSecond});  // a new file renamed over the old
  feed->poll();
  EXPECT_NE(csv(lists).find("Петрова"), std::string::npos);
  EXPECT_NE(csv(lists, "/ranking").find("Петрова"), std::string::npos);
  EXPECT_GT(lists.read()->change, first);
  EXPECT_TRUE(lists.read()->notice.empty());

  // The temporary stream is destroyed at the end of the statement, which closes the file, so the
  // next poll finds the whole text on disk.
  std::ofstream(path, std::ios::trunc) << "not a record\r\n";
  // Two polls over the same broken file, so that the line count below can tell one report per
  // fault from one report per poll.
  feed->poll();
  feed->poll();
  // Петрова came with the last good file, so finding her shows that the list was kept and not
  // emptied.
  EXPECT_NE(csv(lists).find("Петрова"), std::string::npos);
  EXPECT_FALSE(lists.read()->notice.empty());
  Request request;
  EXPECT_NE(Site(lists, {}).respond(request).body.find("<p id=\"notice\" role=\"alert\">"),
            std::string::npos);
  // One line for the fault, however often it is seen.
  const std::string lines = err.str();
  // Counted before the file is removed, so the number covers the opening and the four polls so
  // far, without anything a missing file might add.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;

  std::filesystem::remove(path);
  feed->poll();
  EXPECT_NE(csv(lists).find("Петрова"), std::string::npos);

  save(path, {kSecond});
  feed->poll();
  // The new file lacks kFirst, so his absence shows that a reread replaces the list instead of
  // merging into it.
  EXPECT_EQ(csv(lists).find("Иванов"), std::string::npos);
  EXPECT_TRUE(lists.read()->notice.empty());
  EXPECT_EQ(Site(lists, {}).respond(request).body.find("id=\"notice\""), std::string::npos);
}

TEST(Feed, AStudentFileGivesTheRankingInsteadOfTheBuild) {
  test::TempDir dir;
  const std::string applicants = (dir.path() / "bit.dat").string();
  const std::string students = (dir.path() / "bstud.dat").string();
  save(applicants, {kFirst, kSecond});
  StudentBase base;
  // Number 7, sheet 70 and total 12 belong to neither applicant, so the row expected below can
  // come only from the student file. The names are converted to CP866 by hand because the record
  // is filled directly.
  base_append(
      base, StudentRecord{7, {cp866::from_utf8("Сидоров"), cp866::from_utf8("Сидор"), ""}, 70, 12});
  ASSERT_TRUE(base_save(base, students).ok());
  Lists lists;
  std::ostringstream err;
  std::string error;
  const auto feed = open_feed(applicants, students, lists, err, error);
  ASSERT_TRUE(feed) << error;
  EXPECT_EQ(csv(lists, "/ranking"),
            "position,number,surname,first_name,patronymic,sheet_number,total\r\n"
            "1,7,Сидоров,Сидор,,70,12\r\n");
  // The applicants' file is still good here: a missing student file is enough to make the opening
  // fail, and the message names it.
  EXPECT_FALSE(open_feed(applicants, (dir.path() / "none.dat").string(), lists, err, error));
  EXPECT_NE(error.find("none.dat"), std::string::npos);
}

TEST(Feed, AStoreIsFollowedThroughTheCatchUpOfTheList) {
  test::TempDir dir;
  const std::string uri = "sqlite:" + (dir.path() / "shared.db").string();
  // Creates the store and drops the handle; the feed and the desk below then each reach it by the
  // URI alone, as separate programs would.
  store::open_store(uri, store::Open::kCreate);
  Lists lists;
  std::ostringstream err;
  std::string error;
  const auto feed = open_feed(uri, "", lists, err, error);
  ASSERT_TRUE(feed) << error;
  EXPECT_EQ(lists.read()->applicants.size(), 0U);

  ApplicantBase desk_base;
  // The desk has a base of its own, so its changes can reach `lists` only through the store and
  // the feed's poll.
  ApplicantList desk(desk_base, store::open_store(uri));
  desk.load();
  ASSERT_EQ(desk.append(kFirst), ApplicantList::Outcome::kDone);
  ASSERT_EQ(desk.append(kSecond), ApplicantList::Outcome::kDone);
  feed->poll();
  EXPECT_EQ(csv(lists, "/ranking"),
            "position,number,surname,first_name,patronymic,sheet_number,total\r\n"
            "1,1,Иванов,Иван,,101,14\r\n"
            "2,2,Петрова,Анна,,102,11\r\n");
  // remove() takes a place, not an applicant's number, so the record is first looked up in the
  // desk's own base.
  const std::optional<FoundApplicant> found = find_applicant_by_number(desk_base, 1);
  ASSERT_TRUE(found);
  ASSERT_EQ(desk.remove(found->place), ApplicantList::Outcome::kDone);
  feed->poll();
  EXPECT_EQ(csv(lists).find("Иванов"), std::string::npos);
  EXPECT_EQ(csv(lists, "/ranking").find("Иванов"), std::string::npos);
  EXPECT_NE(csv(lists).find("Петрова"), std::string::npos);
}

TEST(Export, ThePagesAreWrittenAsFilesAndPutInPlaceWhole) {
  test::TempDir dir;
  const std::string path = (dir.path() / "bit.dat").string();
  std::vector<ApplicantRecord> many;
  // 120 records make three pages at any page size from 40 to 59, hence a page-3 and no page-4
  // below.
  for (int i = 1; i <= 120; ++i) {
    many.push_back(applicant("number"_f = static_cast<std::int16_t>(i), "surname"_f = "Фамилия",
                             "first_name"_f = "Имя", "sex"_f = "м",
                             "sheet_number"_f = static_cast<std::int16_t>(i), "mark1"_f = 3,
                             "mark2"_f = 3, "mark3"_f = 3));
  }
  save(path, many);
  const std::filesystem::path site = dir.path() / "site";
  std::filesystem::create_directory(site);
  std::ofstream(site / "stale.html") << "old";
  std::ostringstream err;
  // The second pass writes over the pages of the first, so the export has to replace its own
  // output as well as a directory it did not make.
  for (const bool is_public : {false, true}) {
    SCOPED_TRACE(is_public);
    ASSERT_EQ(export_html({site.string(), is_public, path, ""}, err), 0) << err.str();
    EXPECT_FALSE(std::filesystem::exists(site / "stale.html"));
    for (const char* name : {"index.html", "page-2.html", "page-3.html", "ranking.html",
                             "ranking-3.html", "static/style.css"}) {
      EXPECT_TRUE(std::filesystem::exists(site / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(site / "page-4.html"));
    std::ifstream in(site / "page-2.html");
    const std::string page((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(page.find("href=\"page-3.html\""), std::string::npos);
    EXPECT_NE(page.find("href=\"static/style.css\""), std::string::npos);
    // Both sides are booleans: the surname's cell must be there in the ordinary export and missing
    // from the public one.
    EXPECT_EQ(page.find("Фамилия</td>") != std::string::npos, !is_public);
  }
  // Nothing of the export is left beside the directory.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // The two are bit.dat and site; a working directory or an old copy left by the export would be a
  // third.
  EXPECT_EQ(entries, 2U);
  // A source that cannot be read leaves the pages as they were.
  EXPECT_EQ(export_html({site.string(), false, (dir.path() / "none.dat").string(), ""}, err), 1);
  EXPECT_TRUE(std::filesystem::exists(site / "index.html"));
}

}  // namespace
}  // namespace applicants::web
