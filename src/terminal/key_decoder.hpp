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

namespace abit {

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
  // unfinished is dropped, and an unterminated paste ends.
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
  // Queue the key for one byte, character, cursor or function key (with modifier bits as
  // xterm numbers them), or a key reported by code point; drop what the PC keyboard lacks.
  void control_byte(std::uint8_t b, bool alt);
  void character(char32_t cp, bool alt);
  void function_key(int fn, int mods);
  void codepoint_key(char32_t cp, int mods);
  void emit(Key key) { keys_.push_back(key); }

  std::uint8_t erase_;
  std::string pending_;
  std::deque<Key> keys_;
  bool in_paste_ = false;
  // A paste's CR was the last byte: an LF right after it is the same line break.
  bool paste_cr_ = false;
  // Inside a sequence longer than any key's: skipping to its end.
  bool overlong_ = false;
};

}  // namespace abit
