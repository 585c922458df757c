#pragma once
// Turns the bytes a terminal sends for key presses into the keys of the PC keyboard.
// Pure: no terminal, no clock. The caller feeds what it read and, when no byte has come for
// kEscapeWait while incomplete() holds, calls expire() so a lone Esc becomes a key.
//
// Understood: UTF-8 text (converted to CP866; characters CP866 lacks are dropped), control
// bytes, CSI and SS3 sequences with xterm modifier parameters (xterm, VTE, Windows Terminal,
// tmux, screen), the rxvt forms (ESC [ 2 ^, ESC [ a, ESC O d, ESC [ 2 $), the Linux console's
// ESC [ [ A..E and PuTTY's ESC [ 11~ and ESC O A (Ctrl-Up), kitty's CSI ... u, xterm's
// modifyOtherKeys CSI 27 ; m ; k ~, and bracketed paste. Unknown sequences, Alt-combinations
// and malformed UTF-8 are dropped whole, so no stray character reaches the program.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal.hpp"

namespace applicants {

class KeyDecoder {
 public:
  // How long a terminal may take between the bytes of one sequence. A lone Esc is an ESC
  // still unfinished this long after the last byte.
  static constexpr std::chrono::milliseconds kEscapeWait{40};

  // `erase` is the terminal's erase character (termios VERASE): that byte is Backspace and
  // the other of 0x08 / 0x7F is Ctrl-Backspace. Any other value counts as 0x7F.
  explicit KeyDecoder(std::uint8_t erase = 0x7F);

  // Decodes `bytes`, queuing every key they complete. A sequence cut by the end of `bytes`
  // waits for the next feed().
  void feed(std::string_view bytes);

  // True while the bytes fed so far end inside a sequence (or a paste's end marker).
  bool incomplete() const { return !pending_.empty() || overlong_; }

  // The terminal sent nothing more: a pending lone ESC becomes the Esc key, anything else
  // unfinished is dropped, and an unterminated paste ends. Afterwards the decoder takes what
  // follows as a new one would, so a sequence cut by the pause never spoils the next.
  void expire();

  // The oldest decoded key, removed from the queue; nullopt when none is queued.
  std::optional<Key> next();
  bool has_key() const { return !keys_.empty(); }

 private:
  enum class Step { kDone, kNeedMore };

  // Decodes what pending_ holds from its start; consumed bytes are removed.
  void decode();
  // Decodes one key or sequence at pending_[pos]. On kDone `used` is the number of bytes
  // it took (at least one).
  Step decode_at(std::size_t pos, bool alt, std::size_t& used);
  Step decode_escape(std::size_t pos, bool alt, std::size_t& used);
  Step decode_csi(std::size_t pos, bool alt, std::size_t& used);
  Step decode_ss3(std::size_t pos, bool alt, std::size_t& used);
  Step decode_utf8(std::size_t pos, bool alt, std::size_t& used);
  Step decode_paste(std::size_t pos, std::size_t& used);
  // Moves `i` past the bytes of pending_ that `accept` takes, part of a sequence that began
  // at `start`. False where that sequence grows longer than any key's: it is dropped (`used`
  // covers what came of it) and its rest skipped.
  bool take_run(std::size_t start, std::size_t& i, bool (*accept)(std::uint8_t), std::size_t& used);
  // Ends the sequence begun at `start` at pending_[i], on a byte `is_end` takes. kNeedMore
  // when the bytes end first. Otherwise `used` is set: through that final byte, which
  // `final_byte` receives; or, where another byte broke the sequence off, up to that byte,
  // left to be decoded afresh, with `final_byte` 0.
  Step end_sequence(std::size_t start, std::size_t i, bool (*is_end)(std::uint8_t),
                    std::uint8_t& final_byte, std::size_t& used) const;
  void emit(std::optional<Key> key) {
    if (key) keys_.push_back(*key);
  }

  std::uint8_t erase_;
  std::string pending_;
  std::deque<Key> keys_;
  bool in_paste_ = false;
  // A paste's CR was the last byte: an LF right after it is the same line break.
  bool paste_cr_ = false;
  // Inside a sequence longer than any key's: skipping to its end.
  bool overlong_ = false;
};

}  // namespace applicants
