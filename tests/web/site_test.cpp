// The web view's pages, asked for as the server asks: a request in, a response out.

#include "web/site.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base.hpp"
#include "list/applicant_list.hpp"
#include "support/harness.hpp"
#include "web/lists.hpp"

namespace applicants::web {
namespace {

using test::applicant;
using test::operator""_f;

// Asks the site for pages in process, without a socket, and compares status, HTML and CSV with
// what a small known list must give. Each test begins with load(), which fills the base and from
// it the Lists; get() then puts a new Site over that Lists for every request, so ordinary and
// public pages can come from one loading. rows() and column() build on get() and take the CSV
// apart, so that order and paging can be checked without reading HTML.
class SiteTest : public ::testing::Test {
 protected:
  // Clearing first makes a second call replace the records rather than add to them. The
  // ApplicantList lives only for the rebuild, while base_ lasts as long as the fixture.
  void load(const std::vector<ApplicantRecord>& records) {
    base_clear(base_);
    for (const ApplicantRecord& r : records) base_append(base_, r);
    const ApplicantList list(base_);
    lists_.rebuild(list, nullptr);
  }
  Response get(const std::string& path, Headers params = {}, bool is_public = false) {
    const Site site(lists_, SiteOptions{is_public});
    Request request;
    request.path = path;
    request.params = std::move(params);
    return site.respond(request);
  }
  // The CSV rows of a page without the header, one string each.
  std::vector<std::string> rows(const std::string& path, Headers params, bool is_public = false) {
    params.emplace_back("format", "csv");
    const Response r = get(path, std::move(params), is_public);
    // An ASSERT would not compile here, since it returns without a value; after a wrong status the
    // splitting goes on over whatever body came.
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> out;
    // Skips the header line. When nothing matched, the body ends there, `start` equals its size
    // and the result is empty.
    std::size_t start = r.body.find("\r\n") + 2;
    while (start < r.body.size()) {
      // Relies on every row, the last one too, ending in CRLF, and on no field holding a line
      // break.
      const std::size_t end = r.body.find("\r\n", start);
      out.push_back(r.body.substr(start, end - start));
      start = end + 2;
    }
    return out;
  }
  // The given column of each CSV row.
  std::vector<std::string> column(const std::string& path, Headers params, std::size_t c) {
    std::vector<std::string> out;
    for (const std::string& row : rows(path, std::move(params))) {
      std::size_t start = 0;
      // Steps past c commas: for c = 1 in "1,Петрова,Анна" it stops at the П. Quoting is not
      // understood, so this suits only fields without commas.
      for (std::size_t i = 0; i < c; ++i) start = row.find(',', start) + 1;
      // In the last column no comma follows; the huge length that results is cut by substr to the
      // end of the row.
      out.push_back(row.substr(start, row.find(',', start) - start));
    }
    return out;
  }

  ApplicantBase base_;
  Lists lists_;
};

// The values are chosen to collide: numbers 3 and 10 share sheet number 12, numbers 2, 3 and 10
// share a first mark of 5, and иванов and Иванова differ in case and ending.
const std::vector<ApplicantRecord> kList = {
    applicant("number"_f = 1, "surname"_f = "Петрова", "first_name"_f = "Анна",
              "patronymic"_f = "Сергеевна", "sex"_f = "ж", "sheet_number"_f = 102, "mark1"_f = 3,
              "mark2"_f = 4, "mark3"_f = 4),
    applicant("number"_f = 2, "surname"_f = "иванов", "first_name"_f = "Иван",
              "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101, "mark1"_f = 5,
              "mark2"_f = 4, "mark3"_f = 5),
    applicant("number"_f = 3, "surname"_f = "Ёлкин", "first_name"_f = "Пётр",
              "patronymic"_f = "Ильич", "sex"_f = "м", "sheet_number"_f = 12, "mark1"_f = 5,
              "mark2"_f = 5, "mark3"_f = 5),
    applicant("number"_f = 4, "surname"_f = "Елисеев", "first_name"_f = "Олег",
              "patronymic"_f = "Ильич", "sex"_f = "м", "sheet_number"_f = 9, "mark1"_f = 2,
              "mark2"_f = 3, "mark3"_f = 3),
    applicant("number"_f = 5, "surname"_f = "Иванова", "first_name"_f = "Мария",
              "patronymic"_f = "Петровна", "sex"_f = "ж", "sheet_number"_f = 103, "mark1"_f = 4,
              "mark2"_f = 4, "mark3"_f = 4),
    applicant("number"_f = 10, "surname"_f = "Абрамов", "first_name"_f = "Илья",
              "patronymic"_f = "Ильич", "sex"_f = "м", "sheet_number"_f = 12, "mark1"_f = 5,
              "mark2"_f = 4, "mark3"_f = 5),
};

TEST_F(SiteTest, SortsInRussianOrderWithTiesInStoredOrder) {
  load(kList);
  struct Case {
    const char* sort;
    std::size_t column;
    std::vector<std::string> expected;
  } cases[] = {
      {"", 0, {"1", "2", "3", "4", "5", "10"}},
      // Case ignored, Ё with Е, so "Ёлкин" after "Елисеев" by its third letter.
      {"surname", 1, {"Абрамов", "Елисеев", "Ёлкин", "иванов", "Иванова", "Петрова"}},
      {"-surname", 1, {"Петрова", "Иванова", "иванов", "Ёлкин", "Елисеев", "Абрамов"}},
      // Numbers as numbers: 10 after 5.
      {"-number", 0, {"10", "5", "4", "3", "2", "1"}},
      // Equal sheet numbers keep stored order, in both directions.
      {"sheet_number", 0, {"4", "3", "10", "2", "1", "5"}},
      {"-sheet_number", 0, {"5", "1", "2", "3", "10", "4"}},
      {"-mark1", 0, {"2", "3", "10", "5", "1", "4"}},
  };
  // For "-mark1" the marks in stored order are 3, 5, 5, 2, 4, 5, so the three fives come first as
  // 2, 3, 10, then 5, 1 and 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sort);
    Headers params;
    // The empty case sends no parameter at all, so it checks the default order and not an empty
    // sort.
    if (*c.sort != '\0') params.emplace_back("sort", c.sort);
    EXPECT_EQ(column("/", params, c.column), c.expected);
  }
}

TEST_F(SiteTest, SearchFindsASurnameByItsBeginningOrASheetNumber) {
  load(kList);
  struct Case {
    const char* q;
    const char* sort;
    std::vector<std::string> expected;  // numbers
  } cases[] = {
      {"иван", "", {"2", "5"}},
      {"ИВАНОВА", "", {"5"}},
      {"ел", "surname", {"4", "3"}},  // е and ё alike
      {"ёл", "-surname", {"3", "4"}},
      {"12", "", {"3", "10"}},
      {"  12 ", "-number", {"10", "3"}},
      {"Сидоров", "", {}},
      {"99999", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    Headers params{{"q", c.q}};
    if (*c.sort != '\0') params.emplace_back("sort", c.sort);
    EXPECT_EQ(column("/", params, 0), c.expected);
    // The same search as HTML: the page must state how many records match, 0 included.
    const Response page = get("/", params);
    EXPECT_NE(page.body.find("<p id=\"count\">" + std::to_string(c.expected.size()) + "</p>"),
              std::string::npos);
  }
}

TEST_F(SiteTest, PagesFollowEachOtherAndKeepTheirState) {
  std::vector<ApplicantRecord> many;
  // Sixty records at 25 to a page make pages of 25, 25 and 10.
  for (int i = 1; i <= 60; ++i)
    many.push_back(applicant("number"_f = i, "surname"_f = "Фамилия", "first_name"_f = "Имя",
                             "sex"_f = "м", "sheet_number"_f = i, "mark1"_f = 3, "mark2"_f = 3,
                             "mark3"_f = 3));
  load(many);
  EXPECT_EQ(rows("/", {{"size", "25"}, {"page", "3"}}).size(), 10U);
  // Descending, page 1 holds 60 to 36, so page 2 starts at 35 and ends at 11.
  EXPECT_EQ(column("/", {{"size", "25"}, {"page", "2"}, {"sort", "-number"}}, 0).front(), "35");
  // The same among the matches of a search, whose order is made for the page.
  const std::vector<std::string> found =
      column("/", {{"q", "фам"}, {"size", "25"}, {"page", "2"}, {"sort", "-number"}}, 0);
  ASSERT_EQ(found.size(), 25U);
  EXPECT_EQ(found.front(), "35");
  EXPECT_EQ(found.back(), "11");
  const Response second = get("/", {{"sort", "-number"}, {"size", "25"}, {"page", "2"}});
  EXPECT_NE(second.body.find("<span id=\"page\">Страница 2 из 3</span>"), std::string::npos);
  // The link to page 1 carries no page parameter, while the one to page 3 below does. Both keep
  // the sort and the size, with & written as &amp; inside the attribute.
  EXPECT_NE(second.body.find("rel=\"prev\" href=\"/?sort=-number&amp;size=25\""),
            std::string::npos);
  EXPECT_NE(second.body.find("rel=\"next\" href=\"/?sort=-number&amp;size=25&amp;page=3\""),
            std::string::npos);
  // The heading sorted by now turns its order round; the others sort ascending.
  EXPECT_NE(second.body.find("href=\"/?sort=number&amp;size=25&amp;page=2\""), std::string::npos);
  // A heading's link keeps the size and the page number and changes only the sort.
  EXPECT_NE(second.body.find("href=\"/?sort=surname&amp;size=25&amp;page=2\""), std::string::npos);
}

TEST_F(SiteTest, WrongParametersGetAPageSayingWhy) {
  load(kList);
  struct Case {
    Headers params;
    int status;
  } cases[] = {
      {{{"sort", "bogus"}}, 400}, {{{"sort", "-"}}, 400},
      {{{"page", "2"}}, 400},     {{{"page", "0"}}, 400},
      {{{"page", "x"}}, 400},     {{{"size", "30"}}, 400},
      {{{"format", "xml"}}, 400}, {{{"q", std::string(128, 'a')}}, 400},
      {{{"q", "\xff"}}, 400},     {{{"q", std::string(127, 'a')}}, 200},
      {{{"unknown", "1"}}, 200},
  };
  // Page 2 is wrong here because six records fill only one page. The search text may have 127
  // bytes but not 128, and must be valid UTF-8; a parameter the site does not know is ignored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.front().first + "=" + c.params.front().second);
    const Response r = get("/", c.params);
    EXPECT_EQ(r.status, c.status);
    // The error paragraph must be present exactly when the status is 400, so a good page may not
    // carry one.
    EXPECT_EQ(r.body.find("<p id=\"error\">") != std::string::npos, c.status == 400);
  }
  // A value that is not valid UTF-8 is shown as an ellipsis between the quotes, so its bytes do
  // not get into the page.
  const Response quoted = get("/", {{"sort", "\xff<b>"}});
  EXPECT_NE(quoted.body.find("«…»"), std::string::npos);
  // A readable wrong value must not bring its markup into the message either.
  EXPECT_EQ(get("/", {{"sort", "<b>"}}).body.find("<b>"), std::string::npos);
  EXPECT_EQ(get("/nowhere").status, 404);
  EXPECT_EQ(get("/../etc/passwd").status, 404);
  Request post;
  post.method = "POST";
  const Site site(lists_, {});
  const Response refused = site.respond(post);
  EXPECT_EQ(refused.status, 405);
  // An ASSERT, because the next line indexes the first header and would read past the end of an
  // empty list.
  ASSERT_EQ(refused.headers.size(), 1U);
  EXPECT_EQ(refused.headers[0], (std::pair<std::string, std::string>("Allow", "GET, HEAD")));
}

TEST_F(SiteTest, EveryTextIsEscapedAndNoByteReachesThePageRaw) {
  // The bytes 0x01 and 0x7F are characters with a picture in the PC's character set, which is why
  // ☺⌂ is expected below.
  load({applicant("number"_f = 1, "surname"_f = "<script>alert(1)</script>",
                  "first_name"_f = "\"'&", "patronymic"_f = "\x01\x7f", "sheet_number"_f = 1,
                  "mark1"_f = 1, "mark2"_f = 1, "mark3"_f = 1)});
  for (const char* path : {"/", "/ranking"}) {
    SCOPED_TRACE(path);
    // The search text is the beginning of the surname, so the record is found and the page holds
    // the text twice: in the row and in the search field.
    const Response r = get(path, {{"q", "<script>"}});
    // The needle includes "alert", so it matches the record's text and not just a script tag.
    EXPECT_EQ(r.body.find("<script>alert"), std::string::npos);
    EXPECT_NE(r.body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(r.body.find("&quot;&#39;&amp;"), std::string::npos);
    EXPECT_NE(r.body.find("☺⌂"), std::string::npos);
    EXPECT_NE(r.body.find("value=\"&lt;script&gt;\""), std::string::npos);
  }
}

TEST_F(SiteTest, PublicPagesSendNoName) {
  load(kList);
  for (const char* path : {"/", "/ranking"}) {
    for (const char* format : {"html", "csv", "json"}) {
      SCOPED_TRACE(std::string(path) + " " + format);
      const Response r = get(path, {{"format", format}}, true);
      EXPECT_EQ(r.status, 200);
      // Surnames, first names and a patronymic, spelled as kList has them, since find() compares
      // bytes.
      for (const char* name : {"Петрова", "иванов", "Ёлкин", "Анна", "Ильич"}) {
        EXPECT_EQ(r.body.find(name), std::string::npos) << name;
      }
    }
  }
  // Sheet number 12 belongs to totals 15 and 14. Another applicant also has 14, but with sheet
  // number 101, so the positions are 1 and 2.
  EXPECT_EQ(get("/ranking", {{"format", "json"}, {"size", "25"}, {"q", "12"}}, true).body,
            "[{\"position\":1,\"sheet_number\":12,\"total\":15},"
            "{\"position\":2,\"sheet_number\":12,\"total\":14}]\n");
  // An order by surname would tell something of the names even with the column left out, so the
  // public site refuses it.
  EXPECT_EQ(get("/", {{"sort", "surname"}}, true).status, 400);
  // The ordinary site would find Петрова by this text; here only the header comes back, so a
  // search cannot confirm a name.
  EXPECT_EQ(get("/", {{"q", "Пет"}, {"format", "csv"}}, true).body,
            "sheet_number,mark1,mark2,mark3\r\n");
}

}  // namespace
}  // namespace applicants::web
