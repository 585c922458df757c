#pragma once
// applicants --serve and applicants --export html: the web view over HTTP, and the same
// pages as static files.

#include <ostream>
#include <string>

namespace applicants::web {

struct ServeOptions {
  std::string listen = "127.0.0.1:8080";  // HOST:PORT; port 0 picks a free one
  bool is_public = false;
  bool quiet = false;    // no line per request
  std::string source;    // a data file or a store URI
  std::string students;  // a student data file, or "" to build them from the applicants
};

// Serves until SIGINT or SIGTERM. The first line on `err` is "listening on
// http://HOST:PORT/"; then, unless quiet, one line per request in the common log format.
// Returns the exit status: 0 after a signal, 1 when the source cannot be read or the
// address cannot be taken.
int serve(const ServeOptions& options, std::ostream& err);

struct ExportHtmlOptions {
  std::string directory;  // made anew: a new directory beside it, renamed into place
  bool is_public = false;
  std::string source;
  std::string students;
};

// Writes every page of the applicants and the ranking, and the style sheet, as files in
// `directory`, which is replaced in one step; what was there before is removed only after.
// Returns the exit status (1 on any fault, `directory` then as it was).
int export_html(const ExportHtmlOptions& options, std::ostream& err);

}  // namespace applicants::web
