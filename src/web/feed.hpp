#pragma once
// Where the lists come from, brought up to date by one thread calling poll(): a shared store
// followed through the list's own catch-up (the path the operators' program takes), or a
// data file read again whenever another file takes its name (an atomic save renames a whole
// new file in). A source that cannot be read keeps the last good lists, with a notice on
// the pages and one line on the error stream for each new fault.

#include <memory>
#include <ostream>
#include <string>

#include "web/lists.hpp"

namespace applicants::web {

class Feed {
 public:
  virtual ~Feed() = default;
  // Reads the source once more and brings `lists` up to date.
  virtual void poll() = 0;
  // How long to wait between polls.
  virtual int interval_ms() const = 0;
};

// Opens `source` (a data file or a store URI) and `students` (a student data file, or "" to
// build the students from the applicants), and fills `lists` from them. nullptr, with the
// reason in `error` (one line, English, without "applicants: "), when either cannot be read.
std::unique_ptr<Feed> open_feed(const std::string& source, const std::string& students,
                                Lists& lists, std::ostream& err, std::string& error);

// `text` with every byte below 0x20 and 0x7F as '?', for a line of the error stream.
std::string printable_line(std::string_view text);

}  // namespace applicants::web
