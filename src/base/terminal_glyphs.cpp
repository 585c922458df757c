#include "terminal_glyphs.hpp"

#include <cerrno>
#include <cstring>

#include "text/cp866.hpp"

namespace applicants {

int TerminalGlyphLayer::open_in_place(const std::string& path, Handle& out) {
  const int e = inner_.open_in_place(path, out);
  if (e == 0 && inner_.is_terminal(out)) terminals_[out].clear();
  return e;
}

int TerminalGlyphLayer::write(Handle h, const char* data, std::size_t size, std::size_t& written) {
  const auto terminal = terminals_.find(h);
  if (terminal == terminals_.end()) return inner_.write(h, data, size, written);
  std::string& rest = terminal->second;
  std::string shown;
  const char* const end = data + size;
  for (const char* p = data; p < end;) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!lf) {
      rest.append(p, end);
      break;
    }
    const char* const line_end = static_cast<const char*>(lf);
    rest.append(p, line_end);
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    cp866::append_glyphs(rest, shown);
    shown.append("\r\n", 2);
    rest.clear();
    p = line_end + 1;
  }
  if (const int e = write_out(h, shown)) return e;
  written = size;
  return 0;
}

int TerminalGlyphLayer::close(Handle h) {
  int error = 0;
  if (const auto terminal = terminals_.find(h); terminal != terminals_.end()) {
    if (!terminal->second.empty()) {
      std::string shown;
      cp866::append_glyphs(terminal->second, shown);
      error = write_out(h, shown);
    }
    terminals_.erase(terminal);
  }
  const int close_error = inner_.close(h);
  return error != 0 ? error : close_error;
}

// All of `bytes`, through short writes, as a save writes a file.
int TerminalGlyphLayer::write_out(Handle h, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t n = 0;
    if (const int e = inner_.write(h, bytes.data(), bytes.size(), n)) return e;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(n);
  }
  return 0;
}

}  // namespace applicants
