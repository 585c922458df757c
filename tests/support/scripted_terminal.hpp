#pragma once
// A terminal for tests: keys come from a script in a text notation, every screen shown is
// kept, tones are recorded and take no time (a virtual clock), and running out of keys
// throws ScriptExhausted instead of hanging.
//
// Notation: UTF-8 text, each character typed as its CP866 key, and names in angle brackets:
// <Enter> <Esc> <Tab> <BS> <C-BS> <C-Enter> <Up> <Down> <Left> <Right> <Home> <End> <PgUp>
// <PgDn> <Ins> <Del> <C-Left> <C-Right> <F1>..<F12> <C-a>..<C-z> (either case), <xHH> for the
// raw character byte HH, and <lt> for "<".

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal.hpp"

namespace applicants {

class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted() : std::runtime_error("the key script ran out") {}
};

// Throws std::invalid_argument on an unknown name.
std::vector<Key> parse_keys(std::string_view notation);

class ScriptedTerminal : public Terminal {
 public:
  struct Tone {
    int hz;
    int centiseconds;
    friend bool operator==(Tone, Tone) = default;
  };

  explicit ScriptedTerminal(std::string_view keys = {});

  // Appends keys to the script.
  void type(std::string_view keys);
  void type_keys(const std::vector<Key>& keys);

  // When set, pending keys count as typed ahead: a wait with a deadline (a tone) receives
  // them too, as a real keyboard buffer would. Off by default.
  void set_typed_ahead(bool on) { typed_ahead_ = on; }

  void show(const Screen& screen, std::optional<Position> cursor) override;
  std::optional<Key> next_key(std::optional<Clock::time_point> deadline) override;
  void tone(int hz, int centiseconds) override;
  Clock::time_point now() override { return now_; }
  void leave_message(const std::vector<std::string>& utf8_lines) override;

  const std::vector<Screen>& screens() const { return screens_; }
  const std::vector<std::optional<Position>>& cursors() const { return cursors_; }
  const std::vector<Tone>& tones() const { return tones_; }
  std::size_t pending_keys() const { return keys_.size() - next_; }
  const std::vector<std::string>& left_message() const { return message_; }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
  bool typed_ahead_ = false;
  Clock::time_point now_{};
  std::vector<Screen> screens_;
  std::vector<std::optional<Position>> cursors_;
  std::vector<Tone> tones_;
  std::vector<std::string> message_;
};

}  // namespace applicants
