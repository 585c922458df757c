/*
 * Puts a line-buffering wrapper around a file opened in place once it proves to be a terminal, so
 * what reaches the screen is CP866 glyphs, with an unfinished line carried over between writes.
 */
#include "terminal_glyphs.hpp"

#include <cstring>
#include <string_view>
#include <utility>

#include "text/cp866.hpp"

namespace applicants {
namespace {

class TerminalLines : public OpenFileDecorator {
 public:
  using OpenFileDecorator::OpenFileDecorator;

  FileResult<std::size_t> write(const char* data, std::size_t size) override {
    std::string shown;
    const char* const end = data + size;
    for (const char* p = data; p < end;) {
      const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      if (!lf) {
        rest_.append(p, end);
        break;
      }
      const char* const line_end = static_cast<const char*>(lf);
      rest_.append(p, line_end);
      // The CR is taken off before the conversion, or it would be shown as a glyph; one that ended
      // the previous write is found too, as it waits in rest_.
      if (!rest_.empty() && rest_.back() == '\r') rest_.pop_back();
      cp866::append_glyphs(rest_, shown);
      shown.append("\r\n", 2);
      rest_.clear();
      p = line_end + 1;
    }
    if (const int e = write_all(inner(), shown)) return FileResult<std::size_t>::failure(e);
    return {size};
  }

  // Shows what is left of the last line first.
  int close() override {
    int error = 0;
    if (!rest_.empty()) {
      std::string shown;
      cp866::append_glyphs(rest_, shown);
      rest_.clear();
      error = write_all(inner(), shown);
    }
    // The wrapped file is closed even after a failed write, whose error then takes precedence.
    const int close_error = inner().close();
    return error != 0 ? error : close_error;
  }

 private:
  // The start of a line not yet shown.
  std::string rest_;
};

}  // namespace

FileLayer::Opened TerminalGlyphLayer::open_in_place(const std::string& path) {
  Opened file = inner().open_in_place(path);
  if (file.ok() && file.value->is_terminal()) {
    file.value = std::make_unique<TerminalLines>(std::move(file.value));
  }
  return file;
}

}  // namespace applicants
