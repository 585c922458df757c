/*
 * Returns constant escape strings for the modes and builds only the resize request.
 */
#include "terminal/terminal_modes.hpp"

#include "terminal/decimal.hpp"

namespace applicants {

std::string_view enter_modes() {
  return "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[?2004h\x1b[>1u\x1b[>4;1m\x1b[?1l\x1b>";
}

std::string_view leave_modes() {
  // Kitty keeps separate key-mode stacks per screen, so the pop must precede leaving the alternate
  // one.
  return "\x1b[>4;0m\x1b[<u\x1b[?2004l\x1b[?7h\x1b[0m\x1b[?25h\x1b[?1049l";
}

std::string resize_request(int rows, int cols) {
  // Rows go first: 25 by 80 gives ESC[8;25;80t.
  std::string out = "\x1b[8;";
  append_decimal(out, rows);
  out += ';';
  append_decimal(out, cols);
  out += 't';
  return out;
}

}  // namespace applicants
