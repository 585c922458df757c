/*
 * Turns a text notation into keys and plays them to the program as a terminal that records what it
 * is shown. Typed notation is parsed as a whole, then appended to a queue that next_key reads
 * through an index, so keys can be added between commands. Time is a virtual clock that moves only
 * when a wait with a deadline gets no key.
 */
#include "support/scripted_terminal.hpp"

#include <cctype>
#include <utility>

#include "text/cp866.hpp"
#include "text/utf8.hpp"

namespace applicants {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Tries the fixed names first, then the patterns for function keys, control letters and raw bytes.
// A key carries either a character or a scan code, with 0 in the other place.
Key named_key(std::string_view name) {
  struct Named {
    std::string_view name;
    Key key;
  };
  static const Named kNames[] = {
      {"enter", {keycode::kEnter, 0}},
      {"esc", {keycode::kEsc, 0}},
      {"tab", {keycode::kTab, 0}},
      {"bs", {keycode::kBackspace, 0}},
      {"c-bs", {keycode::kCtrlBackspace, 0}},
      {"c-enter", {keycode::kCtrlEnter, 0}},
      {"up", {0, scan::kUp}},
      {"down", {0, scan::kDown}},
      {"left", {0, scan::kLeft}},
      {"right", {0, scan::kRight}},
      {"home", {0, scan::kHome}},
      {"end", {0, scan::kEnd}},
      {"pgup", {0, scan::kPgUp}},
      {"pgdn", {0, scan::kPgDn}},
      {"ins", {0, scan::kIns}},
      {"del", {0, scan::kDel}},
      {"c-left", {0, scan::kCtrlLeft}},
      {"c-right", {0, scan::kCtrlRight}},
      {"f11", {0, scan::kF11}},
      {"f12", {0, scan::kF12}},
      {"lt", {'<', 0}},
  };
  const std::string n = lower(name);
  for (const auto& k : kNames) {
    if (k.name == n) return k.key;
  }
  if (n.size() >= 2 && n[0] == 'f' && n.size() <= 3) {
    const int f = std::stoi(n.substr(1));
    // F1 to F10 are counted up from kF1, so "f5" is kF1 + 4; F11 and F12 have their own codes in
    // the table.
    if (f >= 1 && f <= 10) return {0, static_cast<std::uint8_t>(scan::kF1 + f - 1)};
  }
  if (n.size() == 3 && n[0] == 'c' && n[1] == '-' && n[2] >= 'a' && n[2] <= 'z') {
    // Control letters are numbered from 1: "c-a" gives 1 and "c-z" gives 26.
    return {static_cast<std::uint8_t>(n[2] - 'a' + 1), 0};
  }
  if (n.size() == 3 && n[0] == 'x' && std::isxdigit(static_cast<unsigned char>(n[1])) &&
      std::isxdigit(static_cast<unsigned char>(n[2]))) {
    const auto b = static_cast<std::uint8_t>(std::stoi(n.substr(1), nullptr, 16));
    // Byte 0 is refused, as a character of 0 is what scan-code keys carry.
    if (b != 0) return {b, 0};
  }
  throw std::invalid_argument("unknown key name <" + std::string(name) + ">");
}

}  // namespace

std::vector<Key> parse_keys(std::string_view notation) {
  std::vector<Key> keys;
  std::size_t pos = 0;
  while (pos < notation.size()) {
    if (notation[pos] == '<') {
      const std::size_t end = notation.find('>', pos + 1);
      if (end == std::string_view::npos) throw std::invalid_argument("unclosed < in keys");
      keys.push_back(named_key(notation.substr(pos + 1, end - pos - 1)));
      pos = end + 1;
      continue;
    }
    // Moves pos past the character it reads, which is what advances the loop here.
    const auto cp = next_utf8_char(notation, pos);
    if (!cp) throw std::invalid_argument("malformed UTF-8 in keys");
    const auto b = cp866::from_unicode(*cp);
    if (!b || *b == 0) throw std::invalid_argument("character not in CP866 in keys");
    keys.push_back({*b, 0});
  }
  return keys;
}

ScriptedTerminal::ScriptedTerminal(std::string_view keys) { type(keys); }

void ScriptedTerminal::type(std::string_view keys) { type_keys(parse_keys(keys)); }

void ScriptedTerminal::type_keys(const std::vector<Key>& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void ScriptedTerminal::show(const Screen& screen, std::optional<Position> cursor) {
  // Both lists grow together, so a screen and its cursor share an index.
  screens_.push_back(screen);
  cursors_.push_back(cursor);
}

// Without typed-ahead keys, a wait with a deadline times out at once and leaves the script
// untouched for the next wait without one.
std::optional<Key> ScriptedTerminal::next_key(std::optional<Clock::time_point> deadline) {
  if (deadline && !typed_ahead_) {
    // The clock jumps to the deadline but never back: a deadline already past leaves it as it is.
    if (*deadline > now_) now_ = *deadline;
    return std::nullopt;
  }
  if (next_ == keys_.size()) {
    if (deadline) {
      if (*deadline > now_) now_ = *deadline;
      return std::nullopt;
    }
    // A wait without a deadline could never end now, so the exception unwinds the command up to
    // Harness::run.
    throw ScriptExhausted();
  }
  return keys_[next_++];
}

void ScriptedTerminal::tone(int hz, int centiseconds) { tones_.push_back({hz, centiseconds}); }

void ScriptedTerminal::leave_message(const std::vector<std::string>& utf8_lines) {
  message_ = utf8_lines;
}

}  // namespace applicants
