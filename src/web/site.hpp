#pragma once
// The web view without sockets: a request in, a response out. The HTTP server hands every
// request to respond(); the tests and the benchmarks call it directly, so the time a page
// takes can be measured without a network. It only reads the lists: nothing a request
// carries can change them, and no part of a URL names a file.
//
// Pages: "/" the applicants, "/ranking" the students by total with a histogram of the
// totals, "/static/style.css" and "/static/live.js". The state is in the query: sort=NAME or
// sort=-NAME (descending) with the CSV column names, q= (a surname's beginning, case and
// Ё/Е alike, or a sheet number), page= (from 1), size= (25, 50, 100 or 200 rows; 50 by
// default) and format=csv|json (the page's rows in those forms). A wrong parameter is a
// 400 page saying why; an unknown path 404; a method other than GET and HEAD 405.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/lists.hpp"

namespace applicants::web {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";
  std::string path = "/";
  Headers params;  // the query's parameters, decoded, in order
};

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  Headers headers;  // besides common_headers(), which every response carries
};

struct SiteOptions {
  // No name is ever sent: sheet numbers, marks, totals and positions only.
  bool is_public = false;
};

// The headers every response carries, error pages included.
const Headers& common_headers();

class Site {
 public:
  Site(const Lists& lists, SiteOptions options) : lists_(lists), options_(options) {}

  // Safe from any number of threads at once.
  Response respond(const Request& request) const;

  // A page of the static export: a file of its own, its links to the other files by their
  // names, relative, and none to the search or the sorting, which need the server.
  struct StaticPage {
    std::string name;  // "index.html", "page-2.html", ..., "ranking.html", "ranking-2.html", ...
    std::string body;
  };
  // Hands `write` every page of both lists in their default order, `size` rows each, one at
  // a time (a million applicants make 40 000 pages); stops when `write` returns false.
  void static_site(std::size_t size, const std::function<bool(const StaticPage&)>& write) const;

 private:
  const Lists& lists_;
  SiteOptions options_;
};

// The texts of the two static files.
std::string_view style_sheet();
std::string_view live_script();

}  // namespace applicants::web
