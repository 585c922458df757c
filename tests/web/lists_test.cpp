// The lists the pages read: kept up to date change by change, they show what a list read
// anew shows; the ranking is the students as menu choice 6 builds them, by total.

#include "web/lists.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "list/applicant_list.hpp"
#include "support/harness.hpp"
#include "web/site.hpp"

namespace applicants::web {
namespace {

using test::applicant;
using test::operator""_f;

// Compares the lists behind the pages through the responses they produce. Records go into a base,
// rebuild() or apply() brings them into a Lists, and a Site over it answers; the expected side is
// either literal rows or the answer of a second Lists filled another way. The parameters are taken
// by value because the format and a page size of 200 are added to them, the size so that a whole
// list fits one response. The histogram test asks for HTML instead.
std::string page(const Lists& lists, const std::string& path, Headers params) {
  params.emplace_back("format", "csv");
  params.emplace_back("size", "200");
  Request request;
  request.path = path;
  request.params = std::move(params);
  return Site(lists, {}).respond(request).body;
}

// Every order of both pages, and a search.
std::vector<std::string> every_order(const Lists& lists) {
  // Fifteen responses in all. They are compared as whole texts, so a tie broken differently shows
  // up just as a missing row does.
  std::vector<std::string> out;
  for (const char* sort :
       {"number", "surname", "-surname", "first_name", "sex", "-sheet_number", "mark1", "-mark3"}) {
    out.push_back(page(lists, "/", {{"sort", sort}}));
  }
  out.push_back(page(lists, "/", {}));
  // The letter begins Петров, петрова and Пётр, so the search matches names that differ in case.
  out.push_back(page(lists, "/", {{"q", "п"}, {"sort", "-mark2"}}));
  for (const char* sort : {"position", "-position", "total", "-surname", "sheet_number"}) {
    out.push_back(page(lists, "/ranking", {{"sort", sort}}));
  }
  return out;
}

TEST(Lists, KeptUpToDateChangeByChangeTheyShowWhatAListReadAnewShows) {
  // Names that differ by case or by Ё against Е, where an order kept change by change could part
  // from one sorted anew.
  const char* const surnames[] = {"Петров", "петрова", "Ёжиков", "Ежов",
                                  "Абаев",  "Яковлев", "Пётр"};
  // The draws for one record are function arguments, whose order of evaluation C++ leaves open, so
  // field values may differ between compilers. Each record still takes eight draws, which keeps
  // the pattern of additions and removals the same.
  std::mt19937 random(7);
  // Gives 0 to n - 1. n must not be 0, which is why `live` is checked for emptiness before a place
  // in it is drawn.
  const auto any = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  ApplicantBase empty;
  Lists followed;
  // Starts from nothing, so that whatever `followed` holds at the end came through apply().
  followed.rebuild(ApplicantList(empty), nullptr);
  std::vector<std::pair<store::RecordId, ApplicantRecord>> live;  // in stored order
  store::RecordId next = 1;
  for (int step = 0; step < 150; ++step) {
    std::vector<Lists::Event> events;
    for (int n = 1 + any(3); n > 0; --n) {
      // The first event is an addition, as `live` is empty; later about one in three removes. Some
      // 300 events thus leave about 100 records, within the 200 rows of a response. A removal may
      // hit a record added earlier in the same batch, so the order of the events matters.
      if (!live.empty() && any(3) == 0) {
        const auto at = live.begin() + any(static_cast<int>(live.size()));
        // The id is copied into the event before the erase, which invalidates `at`.
        events.push_back({true, at->first, {}});
        live.erase(at);
      } else {
        // Numbers 0 to 19 and sheet numbers 0 to 8 repeat often, so many rows tie and their stored
        // order decides.
        const ApplicantRecord r = applicant(
            "number"_f = static_cast<std::int16_t>(any(20)), "surname"_f = surnames[any(7)],
            "first_name"_f = surnames[any(7)], "sex"_f = any(2) ? "м" : "ж",
            "sheet_number"_f = static_cast<std::int16_t>(any(9)), "mark1"_f = 2 + any(4),
            "mark2"_f = 2 + any(4), "mark3"_f = 2 + any(4));
        events.push_back({false, next, r});
        live.emplace_back(next++, r);
      }
    }
    followed.apply(events);
  }
  ApplicantBase base;
  for (const auto& [id, r] : live) base_append(base, r);
  Lists fresh;
  fresh.rebuild(ApplicantList(base), nullptr);
  // Checked against the model itself, since comparing the two lists would miss a fault they share.
  EXPECT_EQ(followed.read()->applicants.size(), live.size());
  EXPECT_EQ(every_order(followed), every_order(fresh));
  EXPECT_EQ(followed.read()->totals, fresh.read()->totals);
}

TEST(Lists, TheRankingIsByTotalThenSheetNumberAndCountsEachTotal) {
  ApplicantBase base;
  for (const ApplicantRecord& r : {
           applicant("number"_f = 1, "surname"_f = "Петрова", "first_name"_f = "Анна",
          "sex"_f = "ж", "sheet_number"_f = 30, "mark1"_f = 3, "mark2"_f = 4, "mark3"_f = 4),  // 11
           applicant("number"_f = 2, "surname"_f = "Иванов", "first_name"_f = "Иван", "sex"_f = "м",
           "sheet_number"_f = 20, "mark1"_f = 5, "mark2"_f = 5, "mark3"_f = 5),  // 15
           applicant("number"_f = 3, "surname"_f = "Сидоров", "first_name"_f = "Сидор",
           "sex"_f = "м", "sheet_number"_f = 10, "mark1"_f = 4, "mark2"_f = 4,
           "mark3"_f = 3),  // 11
           applicant("number"_f = 4, "surname"_f = "Ежов", "first_name"_f = "Олег", "sex"_f = "м",
           "sheet_number"_f = 40, "mark1"_f = 2, "mark2"_f = 2, "mark3"_f = 2),  // 6
       }) {
    base_append(base, r);
  }
  Lists lists;
  lists.rebuild(ApplicantList(base), nullptr);
  // Numbers 3 and 1 both have 11; sheet number 10 goes before 30, although number 1 was stored
  // first.
  EXPECT_EQ(page(lists, "/ranking", {}),
            "position,number,surname,first_name,patronymic,sheet_number,total\r\n"
            "1,2,Иванов,Иван,,20,15\r\n"
            "2,3,Сидоров,Сидор,,10,11\r\n"
            "3,1,Петрова,Анна,,30,11\r\n"
            "4,4,Ежов,Олег,,40,6\r\n");
  // Positions stay the ranking's whatever the order shown.
  EXPECT_EQ(page(lists, "/ranking", {{"sort", "surname"}, {"q", "е"}}),
            "position,number,surname,first_name,patronymic,sheet_number,total\r\n"
            "4,4,Ежов,Олег,,40,6\r\n");
  const auto reading = lists.read();
  // Lowest total first, the reverse of the ranking, and with no entry for a total nobody has.
  const std::vector<std::pair<std::int16_t, std::size_t>> totals = {{6, 1}, {11, 2}, {15, 1}};
  EXPECT_EQ(reading->totals, totals);
}

TEST(Lists, TheHistogramHasABarAndACountForEachTotalFromTheLowest) {
  ApplicantBase base;
  base_append(base, applicant("number"_f = 1, "surname"_f = "А", "sheet_number"_f = 1,
                              "mark1"_f = 2, "mark2"_f = 2, "mark3"_f = 2));
  base_append(base, applicant("number"_f = 2, "surname"_f = "Б", "sheet_number"_f = 2,
                              "mark1"_f = 3, "mark2"_f = 3, "mark3"_f = 3));
  base_append(base, applicant("number"_f = 3, "surname"_f = "В", "sheet_number"_f = 3,
                              "mark1"_f = 3, "mark2"_f = 3, "mark3"_f = 3));
  Lists lists;
  lists.rebuild(ApplicantList(base), nullptr);
  Request request;
  request.path = "/ranking";
  const std::string body = Site(lists, {}).respond(request).body;
  const std::size_t svg = body.find("<svg id=\"histogram\" role=\"img\"");
  ASSERT_NE(svg, std::string::npos);
  // The length holds only while the first closing tag in the body is this drawing's own.
  const std::string drawing = body.substr(svg, body.find("</svg>") - svg);
  std::size_t bars = 0;
  // Counts every rectangle in the drawing as a bar, so a frame or background drawn with one would
  // change the result.
  for (std::size_t at = drawing.find("<rect"); at != std::string::npos;
       at = drawing.find("<rect", at + 1)) {
    ++bars;
  }
  // The totals are 6 once and 9 twice; 7 and 8 get bars although nobody has them.
  EXPECT_EQ(bars, 4U);  // 6, 7, 8 and 9
  // The 2 is the count over total 9, and the 9 below is that bar's label.
  EXPECT_NE(drawing.find(">2</text>"), std::string::npos);
  EXPECT_NE(drawing.find(">9</text>"), std::string::npos);
  EXPECT_NE(drawing.find("aria-label=\""), std::string::npos);
}

}  // namespace
}  // namespace applicants::web
