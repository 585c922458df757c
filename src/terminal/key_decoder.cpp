#include "terminal/key_decoder.hpp"

#include <array>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

#include "text/cp866.hpp"
#include "text/utf8.hpp"

namespace applicants {
namespace {

// Keys a terminal reports by escape sequence, before modifiers are applied.
enum class Fn {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kHome,
  kUp,
  kPgUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPgDn,
  kIns,
  kDel,
  kTab,
  kNone,  // no key: a final byte whose key comes from a parameter or a character
};

// The PC scan code of each key alone, with Shift, with Ctrl and with Alt. Shift leaves the
// cursor block as it is, as on the PC with Num Lock off; 0 means the PC has no such key.
struct PcCodes {
  Fn fn;
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr PcCodes kPcCodes[] = {
    {Fn::kF1, 0x3B, 0x54, 0x5E, 0x68},
    {Fn::kF2, 0x3C, 0x55, 0x5F, 0x69},
    {Fn::kF3, 0x3D, 0x56, 0x60, 0x6A},
    {Fn::kF4, 0x3E, 0x57, 0x61, 0x6B},
    {Fn::kF5, 0x3F, 0x58, 0x62, 0x6C},
    {Fn::kF6, 0x40, 0x59, 0x63, 0x6D},
    {Fn::kF7, 0x41, 0x5A, 0x64, 0x6E},
    {Fn::kF8, 0x42, 0x5B, 0x65, 0x6F},
    {Fn::kF9, 0x43, 0x5C, 0x66, 0x70},
    {Fn::kF10, 0x44, 0x5D, 0x67, 0x71},
    {Fn::kF11, 0x85, 0x87, 0x89, 0x8B},
    {Fn::kF12, 0x86, 0x88, 0x8A, 0x8C},
    {Fn::kHome, 0x47, 0x47, 0x77, 0x97},
    {Fn::kUp, 0x48, 0x48, 0x8D, 0x98},
    {Fn::kPgUp, 0x49, 0x49, 0x84, 0x99},
    {Fn::kLeft, 0x4B, 0x4B, 0x73, 0x9B},
    {Fn::kRight, 0x4D, 0x4D, 0x74, 0x9D},
    {Fn::kEnd, 0x4F, 0x4F, 0x75, 0x9F},
    {Fn::kDown, 0x50, 0x50, 0x91, 0xA0},
    {Fn::kPgDn, 0x51, 0x51, 0x76, 0xA1},
    {Fn::kIns, 0x52, 0x52, 0x92, 0xA2},
    {Fn::kDel, 0x53, 0x53, 0x93, 0xA3},
    // Tab alone is the character 9; Shift-Tab and Ctrl-Tab are extended keys on the PC.
    {Fn::kTab, 0x00, 0x0F, 0x94, 0xA5},
};
// One row for each key, in the order of Fn, so that a key finds its row by its value.
constexpr bool rows_in_key_order() {
  for (std::size_t i = 0; i < std::size(kPcCodes); ++i) {
    if (kPcCodes[i].fn != static_cast<Fn>(i)) return false;
  }
  return std::size(kPcCodes) == static_cast<std::size_t>(Fn::kNone);
}
static_assert(rows_in_key_order(), "kPcCodes: one row per key of Fn, in its order");

// Modifier bits as xterm and kitty encode them, one less than the parameter.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kSuper = 8, kHyper = 16, kMeta = 32;
// Caps Lock and Num Lock (64, 128) say nothing about the key and are ignored.
constexpr int kKnownMods = kShift | kAlt | kCtrl | kSuper | kHyper | kMeta;

// A terminal never needs this many bytes for a key; longer is garbage, dropped.
constexpr std::size_t kMaxSequence = 64;

constexpr char32_t kKittyKeypadFirst = 57399;  // KP_0
constexpr char32_t kKittyKeypadLast = 57427;   // KP_BEGIN
constexpr char32_t kPrivateUseFirst = 0xE000, kPrivateUseLast = 0xF8FF;

bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool is_parameter(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_ss3_parameter(std::uint8_t b) { return (b >= '0' && b <= '9') || b == ';'; }
// rxvt ends Shift-modified keys with '$' (ESC [ 2 $), where others would put an intermediate
// byte; no key report has intermediates, so '$' is taken as final.
bool is_intermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F && b != '$'; }
bool is_csi_final(std::uint8_t b) { return is_final(b) || b == '$'; }

// Parameters of a CSI or SS3 sequence: numbers separated by ';', each possibly followed by
// ':' sub-parameters. -1 stands for an empty one.
struct Param {
  int value = -1;
  int sub = -1;  // the first sub-parameter (kitty: the event type after the modifiers)
};

std::vector<Param> parse_params(std::string_view text) {
  std::vector<Param> out(1);
  int subs = 0;
  for (const char c : text) {
    if (c == ';') {
      out.emplace_back();
      subs = 0;
    } else if (c == ':') {
      ++subs;
    } else if (c >= '0' && c <= '9') {
      int& v = subs == 0 ? out.back().value : out.back().sub;
      if (subs > 1) continue;
      if (v < 0) v = 0;
      if (v < 1'000'000) v = v * 10 + (c - '0');
    }
  }
  return out;
}

int param(const std::vector<Param>& params, std::size_t i, int fallback) {
  return i < params.size() && params[i].value >= 0 ? params[i].value : fallback;
}

// Modifier bits from an xterm modifier parameter (1 = none).
int mods_from_param(int p) { return p >= 1 ? (p - 1) & kKnownMods : 0; }

// The keys numbered by CSI number ~ and by rxvt's CSI number ^ / $ / @.
struct NumberedKey {
  int number;
  Fn fn;
};
constexpr NumberedKey kNumberedKeys[] = {
    {1, Fn::kHome}, {2, Fn::kIns}, {3, Fn::kDel}, {4, Fn::kEnd},  {5, Fn::kPgUp}, {6, Fn::kPgDn},
    {7, Fn::kHome}, {8, Fn::kEnd},  // 7 and 8: rxvt
    {11, Fn::kF1},  {12, Fn::kF2}, {13, Fn::kF3}, {14, Fn::kF4},  {15, Fn::kF5},  {17, Fn::kF6},
    {18, Fn::kF7},  {19, Fn::kF8}, {20, Fn::kF9}, {21, Fn::kF10}, {23, Fn::kF11}, {24, Fn::kF12},
};

// What the final byte of a CSI or SS3 sequence makes of it.
enum class Form {
  kKey,       // the key `fn`
  kNumbered,  // the key the first parameter numbers (kNumberedKeys)
  kTilde,     // the same, or xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
  kKitty,     // kitty: CSI code[:alternates] ; modifiers[:event] ; text u
  kKeypad,    // the keypad's character `ch`, typed only without modifiers; CR is Enter
};

// One final byte: its key, and the modifiers that go with it: those the form stands for by
// itself (rxvt's), those of the modifier parameter unless `fixed`, and `bare_mods` where the
// sequence has no parameter at all (PuTTY's SS3 arrows).
struct FinalCase {
  char final_byte;
  Form form;
  Fn fn = Fn::kNone;
  int mods = 0;
  bool fixed = false;
  int bare_mods = 0;
  char ch = 0;
};

constexpr FinalCase key(char final_byte, Fn fn, int mods = 0) {
  return {final_byte, Form::kKey, fn, mods};
}
constexpr FinalCase fixed_key(char final_byte, Fn fn, int mods) {
  return {final_byte, Form::kKey, fn, mods, true};
}
constexpr FinalCase bare_key(char final_byte, Fn fn, int bare_mods) {
  return {final_byte, Form::kKey, fn, 0, false, bare_mods};
}
constexpr FinalCase numbered(char final_byte, int mods) {
  return {final_byte, Form::kNumbered, Fn::kNone, mods, true};
}
constexpr FinalCase keypad(char final_byte, char ch) {
  return {final_byte, Form::kKeypad, Fn::kNone, 0, false, 0, ch};
}

// The final letters CSI and SS3 share, with the modifier parameter.
constexpr FinalCase kLetterKeys[] = {
    key('A', Fn::kUp),   key('B', Fn::kDown), key('C', Fn::kRight), key('D', Fn::kLeft),
    key('H', Fn::kHome), key('F', Fn::kEnd),  key('P', Fn::kF1),    key('Q', Fn::kF2),
    key('R', Fn::kF3),   key('S', Fn::kF4),
};

constexpr FinalCase kCsiKeys[] = {
    {'~', Form::kTilde},
    {'u', Form::kKitty},
    key('Z', Fn::kTab, kShift),
    // rxvt: with Ctrl, with Shift, with both.
    numbered('^', kCtrl),
    numbered('$', kShift),
    numbered('@', kCtrl | kShift),
    // rxvt: Shift with a cursor key.
    fixed_key('a', Fn::kUp, kShift),
    fixed_key('b', Fn::kDown, kShift),
    fixed_key('c', Fn::kRight, kShift),
    fixed_key('d', Fn::kLeft, kShift),
};

constexpr FinalCase kSs3Keys[] = {
    // With the cursor keys in normal mode (set on entry), SS3 arrows come from PuTTY, which
    // sends them for Ctrl with an arrow.
    bare_key('A', Fn::kUp, kCtrl),
    bare_key('B', Fn::kDown, kCtrl),
    bare_key('C', Fn::kRight, kCtrl),
    bare_key('D', Fn::kLeft, kCtrl),
    // rxvt: Ctrl with a cursor key.
    key('a', Fn::kUp, kCtrl),
    key('b', Fn::kDown, kCtrl),
    key('c', Fn::kRight, kCtrl),
    key('d', Fn::kLeft, kCtrl),
    // The keypad in application mode.
    keypad('M', '\r'),
    keypad('X', '='),
    keypad('j', '*'),
    keypad('k', '+'),
    keypad('l', ','),
    keypad('m', '-'),
    keypad('n', '.'),
    keypad('o', '/'),
    keypad('p', '0'),
    keypad('q', '1'),
    keypad('r', '2'),
    keypad('s', '3'),
    keypad('t', '4'),
    keypad('u', '5'),
    keypad('v', '6'),
    keypad('w', '7'),
    keypad('x', '8'),
    keypad('y', '9'),
};

// The Linux console's ESC [ [ A .. ESC [ [ E.
constexpr FinalCase kLinuxConsoleKeys[] = {
    fixed_key('A', Fn::kF1, 0), fixed_key('B', Fn::kF2, 0), fixed_key('C', Fn::kF3, 0),
    fixed_key('D', Fn::kF4, 0), fixed_key('E', Fn::kF5, 0),
};

// The case for `final_byte`: the first in `tables` that has it.
const FinalCase* find_case(std::uint8_t final_byte,
                           std::initializer_list<std::span<const FinalCase>> tables) {
  for (const auto table : tables) {
    for (const FinalCase& c : table) {
      if (static_cast<std::uint8_t>(c.final_byte) == final_byte) return &c;
    }
  }
  return nullptr;
}

// kitty's numbers for the keypad's cursor block, KP_LEFT (57417) on.
constexpr std::array<Fn, 10> kKittyKeypadMoves = {Fn::kLeft, Fn::kRight, Fn::kUp,   Fn::kDown,
                                                  Fn::kPgUp, Fn::kPgDn,  Fn::kHome, Fn::kEnd,
                                                  Fn::kIns,  Fn::kDel};
// kitty's numbers for the keypad's characters, KP_DECIMAL (57409) to KP_SEPARATOR (57416);
// KP_ENTER (57414) is handled as Enter.
constexpr std::string_view kKittyKeypadChars = "./*-+\r=,";

// The keys for one byte, character, cursor or function key (with modifier bits as xterm
// numbers them), or key reported by code point; nullopt for what the PC keyboard lacks.
// `erase` is the terminal's erase character.
std::optional<Key> control_key(std::uint8_t b, bool alt, std::uint8_t erase) {
  if (alt || b == 0x00) return std::nullopt;  // Alt-combinations, Ctrl-Space: no PC character
  if (b == 0x08 || b == 0x7F) {
    return Key{b == erase ? keycode::kBackspace : keycode::kCtrlBackspace, 0};
  }
  if (b == '\n') return Key{keycode::kCtrlEnter, 0};  // Ctrl-Enter (and Ctrl-J) where told
  return Key{b, 0};
}

std::optional<Key> character(char32_t cp, bool alt) {
  if (alt || cp < 0x20 || cp == 0x7F) return std::nullopt;
  const auto b = cp866::from_unicode(cp);
  if (!b || *b < 0x20) return std::nullopt;
  return Key{*b, 0};
}

std::optional<Key> function_key(Fn fn, int mods) {
  if (fn == Fn::kNone || (mods & (kSuper | kHyper)) != 0) {
    return std::nullopt;  // no key; or the desktop's keys, not the program's
  }
  const PcCodes& codes = kPcCodes[static_cast<std::size_t>(fn)];
  std::uint8_t scan_code = codes.plain;
  if (mods & (kAlt | kMeta)) {
    scan_code = codes.alt;
  } else if (mods & kCtrl) {
    scan_code = codes.ctrl;
  } else if (mods & kShift) {
    scan_code = codes.shift;
  }
  if (scan_code == 0) return std::nullopt;
  return Key{0, scan_code};
}

std::optional<Key> codepoint_key(char32_t cp, int mods);

std::optional<Key> kitty_keypad_key(char32_t cp, int mods) {
  const bool alt = (mods & (kAlt | kMeta)) != 0;
  const bool ctrl = (mods & kCtrl) != 0;
  const auto k = static_cast<std::size_t>(cp - kKittyKeypadFirst);
  if (k <= 9) return ctrl ? std::nullopt : character(static_cast<char32_t>('0' + k), alt);
  if (k < 10 + kKittyKeypadChars.size()) {
    const char c = kKittyKeypadChars[k - 10];
    if (c == '\r') return codepoint_key('\r', mods);
    return ctrl ? std::nullopt : character(static_cast<char32_t>(c), alt);
  }
  if (k - 18 < kKittyKeypadMoves.size()) return function_key(kKittyKeypadMoves[k - 18], mods);
  return std::nullopt;
}

// The control characters the PC keyboard gives with Ctrl; Ctrl with a digit, a sign or a
// Cyrillic letter gives nothing.
std::optional<Key> ctrl_character(char32_t c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= 'a' && c <= 'z') return Key{static_cast<std::uint8_t>(c - 'a' + 1), 0};
  if (c == '[' || c == '\\' || c == ']') return Key{static_cast<std::uint8_t>(c - 0x40), 0};
  if (c == '^' || c == '6') return Key{0x1E, 0};
  if (c == '_' || c == '-') return Key{0x1F, 0};
  return std::nullopt;
}

// A key reported by its Unicode code point with modifiers (kitty, modifyOtherKeys).
std::optional<Key> codepoint_key(char32_t cp, int mods) {
  if (mods & (kSuper | kHyper)) return std::nullopt;
  if (cp >= kKittyKeypadFirst && cp <= kKittyKeypadLast) return kitty_keypad_key(cp, mods);
  if (cp >= kPrivateUseFirst && cp <= kPrivateUseLast) return std::nullopt;  // kitty's others
  if (mods & (kAlt | kMeta)) return std::nullopt;
  const bool ctrl = (mods & kCtrl) != 0;
  switch (cp) {
    case 27: return Key{keycode::kEsc, 0};
    case '\r': return Key{ctrl ? keycode::kCtrlEnter : keycode::kEnter, 0};
    case '\t':
      if (mods & (kCtrl | kShift)) return function_key(Fn::kTab, mods);
      return Key{keycode::kTab, 0};
    case 0x08:
    case 0x7F: return Key{ctrl ? keycode::kCtrlBackspace : keycode::kBackspace, 0};
    default: break;
  }
  if (ctrl) return ctrl_character(cp);
  // The erase character only decides 0x08 and 0x7F, both taken above.
  if (cp < 0x20) return control_key(static_cast<std::uint8_t>(cp), false, 0x7F);
  return character(cp, false);
}

// The key of a sequence whose final byte is `c`'s. `param_mods` are the modifier
// parameter's bits; `bare`: the sequence has no parameter bytes at all.
std::optional<Key> sequence_key(const FinalCase& c, const std::vector<Param>& params,
                                int param_mods, bool alt, bool bare) {
  const int mods =
      c.mods | (c.fixed ? 0 : param_mods) | (bare ? c.bare_mods : 0) | (alt ? kAlt : 0);
  const int number = param(params, 0, 1);
  switch (c.form) {
    case Form::kKey: return function_key(c.fn, mods);
    case Form::kTilde:
      if (number == 27) return codepoint_key(static_cast<char32_t>(param(params, 2, 0)), mods);
      [[fallthrough]];
    case Form::kNumbered:
      for (const NumberedKey& k : kNumberedKeys) {
        if (k.number == number) return function_key(k.fn, mods);
      }
      return std::nullopt;
    case Form::kKitty:
      // Key releases (event 3) only come when asked for; they are no key presses.
      if (params.size() >= 2 && params[1].sub == 3) return std::nullopt;
      return codepoint_key(static_cast<char32_t>(param(params, 0, 0)), mods);
    case Form::kKeypad:
      if (c.ch == '\r') return codepoint_key('\r', mods);
      return mods == 0 ? character(static_cast<char32_t>(c.ch), false) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

KeyDecoder::KeyDecoder(std::uint8_t erase) : erase_(erase == 0x08 ? 0x08 : 0x7F) {}

void KeyDecoder::feed(std::string_view bytes) {
  pending_.append(bytes);
  decode();
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::expire() {
  if (in_paste_) {
    in_paste_ = false;
    paste_cr_ = false;
  } else if (!overlong_ && pending_.find_first_not_of('\x1b') == std::string::npos) {
    // Only ESC bytes: the Esc key pressed once or more.
    for (std::size_t i = 0; i < pending_.size(); ++i) emit(Key{keycode::kEsc, 0});
  }
  pending_.clear();
  overlong_ = false;
}

void KeyDecoder::decode() {
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    if (overlong_) {
      // The rest of a sequence too long to be a key: skipped up to its final byte, so none
      // of it shows as text.
      const auto b = static_cast<std::uint8_t>(pending_[pos]);
      if (b >= 0x20 && b <= 0x3F) {
        ++pos;
        continue;
      }
      overlong_ = false;
      if (is_final(b)) ++pos;
      continue;
    }
    std::size_t used = 0;
    const Step step = in_paste_ ? decode_paste(pos, used) : decode_at(pos, false, used);
    if (step == Step::kNeedMore) break;
    pos += used;
  }
  pending_.erase(0, pos);
}

KeyDecoder::Step KeyDecoder::decode_at(std::size_t pos, bool alt, std::size_t& used) {
  const auto b = static_cast<std::uint8_t>(pending_[pos]);
  if (b == 0x1B) return decode_escape(pos, alt, used);
  if (b >= 0x80) return decode_utf8(pos, alt, used);
  used = 1;
  emit(b < 0x20 || b == 0x7F ? control_key(b, alt, erase_) : character(b, alt));
  return Step::kDone;
}

// ESC alone, ESC [ and ESC O sequences, ESC ESC [ (rxvt's Alt with a cursor key) and ESC
// before another key (Alt with that key, which the PC keyboard gives no character).
KeyDecoder::Step KeyDecoder::decode_escape(std::size_t pos, bool alt, std::size_t& used) {
  if (pos + 1 >= pending_.size()) return Step::kNeedMore;
  const auto b = static_cast<std::uint8_t>(pending_[pos + 1]);
  std::size_t body = 0;
  Step step = Step::kDone;
  if (b == '[') {
    step = decode_csi(pos + 2, alt, body);
    used = 2 + body;
  } else if (b == 'O') {
    step = decode_ss3(pos + 2, alt, body);
    used = 2 + body;
  } else if (b == 0x1B && !alt) {
    if (pos + 2 >= pending_.size()) return Step::kNeedMore;
    const auto c = static_cast<std::uint8_t>(pending_[pos + 2]);
    if (c == '[' || c == 'O') {
      step = decode_escape(pos + 1, true, body);
      used = 1 + body;
    } else {
      // Esc pressed twice: the first is a key, the second starts afresh.
      emit(Key{keycode::kEsc, 0});
      used = 1;
    }
  } else if (b == 0x1B) {
    used = 1;  // a third ESC in a row after an Alt prefix: nothing sensible, drop it
  } else {
    step = decode_at(pos + 1, true, body);
    used = 1 + body;
  }
  return step;
}

bool KeyDecoder::take_run(std::size_t start, std::size_t& i, bool (*accept)(std::uint8_t),
                          std::size_t& used) {
  while (i < pending_.size() && accept(static_cast<std::uint8_t>(pending_[i]))) {
    ++i;
    if (i - start > kMaxSequence) {
      used = i - start;
      overlong_ = true;
      return false;
    }
  }
  return true;
}

KeyDecoder::Step KeyDecoder::end_sequence(std::size_t start, std::size_t i,
                                          bool (*is_end)(std::uint8_t), std::uint8_t& final_byte,
                                          std::size_t& used) const {
  if (i >= pending_.size()) return Step::kNeedMore;
  const auto b = static_cast<std::uint8_t>(pending_[i]);
  if (is_end(b)) {
    final_byte = b;
    used = i - start + 1;
  } else {
    used = i - start;
  }
  return Step::kDone;
}

// `start` is just after ESC [. Sets `used` to the bytes of the sequence from `start`.
KeyDecoder::Step KeyDecoder::decode_csi(std::size_t start, bool alt, std::size_t& used) {
  std::size_t i = start;
  if (i >= pending_.size()) return Step::kNeedMore;
  std::uint8_t final_byte = 0;
  if (pending_[i] == '[') {
    // Linux console: ESC [ [ A .. ESC [ [ E are F1..F5.
    const Step step = end_sequence(start, i + 1, is_final, final_byte, used);
    if (const FinalCase* c = find_case(final_byte, {kLinuxConsoleKeys})) {
      emit(sequence_key(*c, {}, 0, alt, true));
    }
    return step;
  }
  char marker = 0;
  if (pending_[i] == '<' || pending_[i] == '=' || pending_[i] == '>' || pending_[i] == '?') {
    marker = pending_[i++];
  }
  const std::size_t params_start = i;
  if (!take_run(start, i, is_parameter, used)) return Step::kDone;
  const std::string_view params_text(pending_.data() + params_start, i - params_start);
  const std::size_t intermediates_start = i;
  if (!take_run(start, i, is_intermediate, used)) return Step::kDone;
  const Step step = end_sequence(start, i, is_csi_final, final_byte, used);
  // Unfinished, broken off, or a reply or report rather than a key.
  if (final_byte == 0 || marker != 0 || i > intermediates_start) return step;

  const std::vector<Param> params = parse_params(params_text);
  if (final_byte == '~' && param(params, 0, 1) == 200) {
    in_paste_ = true;
    paste_cr_ = false;
  } else if (const FinalCase* c = find_case(final_byte, {kCsiKeys, kLetterKeys})) {
    emit(sequence_key(*c, params, mods_from_param(param(params, 1, 1)), alt, params_text.empty()));
  }
  return Step::kDone;
}

// `start` is just after ESC O: an optional modifier parameter and a final letter.
KeyDecoder::Step KeyDecoder::decode_ss3(std::size_t start, bool alt, std::size_t& used) {
  std::size_t i = start;
  if (!take_run(start, i, is_ss3_parameter, used)) return Step::kDone;
  std::uint8_t final_byte = 0;
  const Step step = end_sequence(start, i, is_final, final_byte, used);
  if (final_byte == 0) return step;
  const std::string_view params_text(pending_.data() + start, i - start);
  const std::vector<Param> params = parse_params(params_text);
  // Old xterm and konsole put the modifier alone (ESC O 5 P), newer ones after a 1.
  const int param_mods =
      mods_from_param(params.size() >= 2 ? param(params, 1, 1) : param(params, 0, 1));
  if (const FinalCase* c = find_case(final_byte, {kSs3Keys, kLetterKeys})) {
    emit(sequence_key(*c, params, param_mods, alt, params_text.empty()));
  }
  return Step::kDone;
}

KeyDecoder::Step KeyDecoder::decode_utf8(std::size_t pos, bool alt, std::size_t& used) {
  const Utf8Char c = first_utf8_char(std::string_view(pending_).substr(pos));
  if (c.status == Utf8Char::kIncomplete) return Step::kNeedMore;
  used = c.size;  // a broken character is dropped, the byte that broke it kept
  if (c.status == Utf8Char::kOk) emit(character(c.cp, alt));
  return Step::kDone;
}

// Inside a bracketed paste the bytes are text: characters are typed, a line break (CR, LF
// or CR LF) is Enter, a tab is Tab; other control bytes are dropped, so a paste cannot
// issue editing commands.
KeyDecoder::Step KeyDecoder::decode_paste(std::size_t pos, std::size_t& used) {
  static constexpr std::string_view kEnd = "\x1b[201~";
  const auto b = static_cast<std::uint8_t>(pending_[pos]);
  used = 1;
  if (b == 0x1B) {
    const std::string_view rest = std::string_view(pending_).substr(pos);
    if (rest.size() < kEnd.size()) {
      if (kEnd.substr(0, rest.size()) == rest) return Step::kNeedMore;
    } else if (rest.substr(0, kEnd.size()) == kEnd) {
      in_paste_ = false;
      used = kEnd.size();
    }
    paste_cr_ = false;
    return Step::kDone;
  }
  if (b == '\n') {
    if (!paste_cr_) emit(Key{keycode::kEnter, 0});
    paste_cr_ = false;
    return Step::kDone;
  }
  if (b >= 0x80) {
    const Step step = decode_utf8(pos, false, used);
    if (step == Step::kDone) paste_cr_ = false;
    return step;
  }
  paste_cr_ = b == '\r';
  if (b == '\r') {
    emit(Key{keycode::kEnter, 0});
  } else if (b == '\t') {
    emit(Key{keycode::kTab, 0});
  } else if (b >= 0x20 && b != 0x7F) {
    emit(character(b, false));
  }
  return Step::kDone;
}

}  // namespace applicants
