#pragma once
// A framed notice: a window of its own over the current one, its lines at fixed places,
// tones where they fall among the lines, and a close after one key (or at once). Each
// message window is its preset and its texts:
//
//   Notice(console, kDoneWindow)
//       .line({2, 7, "   ОПЕРАЦИЯ ВЫПОЛНЕНА"_cp866})
//       .press_any_key(4)
//       .close_on_key();
//
// Nothing is shown until the notice waits (a tone or the key), so the order of the calls
// is the order in which the operator sees lines appear and hears tones.

#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.hpp"
#include "console/window_style.hpp"

namespace applicants {

// A line of a notice on interior row `row`: from column `col`, or centred (kCentred).
struct NoticeLine {
  static constexpr int kCentred = -1;
  int row;
  int col;
  std::string_view text;
};

class Notice {
 public:
  // Opens `window` over the current one.
  Notice(Console& console, const WindowSpec& window);

  // Writes `line` as it is. A centred line is cut to the interior's width and shows line
  // breaks and tabs as blanks, so a text from outside (a file name) keeps to its row.
  Notice& line(const NoticeLine& line);
  Notice& lines(std::span<const NoticeLine> lines);
  // "        Нажмите на любую клавишу" from column 0 of interior row `row`.
  Notice& press_any_key(int row);

  // Sounds `hz` for `centiseconds` with what is written so far on the screen.
  Notice& tone(int centiseconds, int hz);
  Notice& menu_tone();
  Notice& error_tone();

  // Waits for one key, removes the window and returns the key (0 for an extended key, whose
  // scan code stays for the next read).
  std::uint8_t close_on_key();
  // Removes the window without waiting.
  void close();

 private:
  Console& console_;
  int interior_width_;
};

}  // namespace applicants
