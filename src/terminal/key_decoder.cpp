#include "terminal/key_decoder.hpp"

#include <array>
#include <vector>

#include "terminal/cp866.hpp"

namespace abit {
namespace {

// Keys a terminal reports by escape sequence, before modifiers are applied.
enum class Fn { kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
                kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel, kTab };

// The PC scan code of each key alone, with Shift, with Ctrl and with Alt. Shift leaves the
// cursor block as it is, as on the PC with Num Lock off; 0 means the PC has no such key.
struct PcCodes {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<PcCodes, 23> kPcCodes = {{
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x47, 0x47, 0x77, 0x97}, {0x48, 0x48, 0x8D, 0x98}, {0x49, 0x49, 0x84, 0x99},
    {0x4B, 0x4B, 0x73, 0x9B}, {0x4D, 0x4D, 0x74, 0x9D}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x50, 0x50, 0x91, 0xA0}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
    // Tab alone is the character 9; Shift-Tab and Ctrl-Tab are extended keys on the PC.
    {0x00, 0x0F, 0x94, 0xA5},
}};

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

int fi(Fn fn) { return static_cast<int>(fn); }

// Modifier bits from an xterm modifier parameter (1 = none).
int mods_from_param(int p) { return p >= 1 ? (p - 1) & kKnownMods : 0; }

std::optional<Fn> tilde_key(int number) {
  switch (number) {
    case 1: case 7: return Fn::kHome;  // 7: rxvt
    case 2: return Fn::kIns;
    case 3: return Fn::kDel;
    case 4: case 8: return Fn::kEnd;   // 8: rxvt
    case 5: return Fn::kPgUp;
    case 6: return Fn::kPgDn;
    case 11: return Fn::kF1;
    case 12: return Fn::kF2;
    case 13: return Fn::kF3;
    case 14: return Fn::kF4;
    case 15: return Fn::kF5;
    case 17: return Fn::kF6;
    case 18: return Fn::kF7;
    case 19: return Fn::kF8;
    case 20: return Fn::kF9;
    case 21: return Fn::kF10;
    case 23: return Fn::kF11;
    case 24: return Fn::kF12;
    default: return std::nullopt;
  }
}

std::optional<Fn> letter_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return Fn::kUp;
    case 'B': return Fn::kDown;
    case 'C': return Fn::kRight;
    case 'D': return Fn::kLeft;
    case 'H': return Fn::kHome;
    case 'F': return Fn::kEnd;
    case 'P': return Fn::kF1;
    case 'Q': return Fn::kF2;
    case 'R': return Fn::kF3;
    case 'S': return Fn::kF4;
    default: return std::nullopt;
  }
}

// kitty's numbers for the keypad's cursor block, KP_LEFT (57417) on.
constexpr std::array<Fn, 10> kKittyKeypadMoves = {Fn::kLeft, Fn::kRight, Fn::kUp,   Fn::kDown,
                                                  Fn::kPgUp, Fn::kPgDn,  Fn::kHome, Fn::kEnd,
                                                  Fn::kIns,  Fn::kDel};
// kitty's numbers for the keypad's characters, KP_DECIMAL (57409) to KP_SEPARATOR (57416);
// KP_ENTER (57414) is handled as Enter.
constexpr std::string_view kKittyKeypadChars = "./*-+\r=,";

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
    for (std::size_t i = 0; i < pending_.size(); ++i) emit({keycode::kEsc, 0});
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
  used = 1;
  if (b < 0x20 || b == 0x7F) {
    control_byte(b, alt);
  } else if (b < 0x80) {
    character(b, alt);
  } else {
    return decode_utf8(pos, alt, used);
  }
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
      emit({keycode::kEsc, 0});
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

// `start` is just after ESC [. Sets `used` to the bytes of the sequence from `start`.
KeyDecoder::Step KeyDecoder::decode_csi(std::size_t start, bool alt, std::size_t& used) {
  std::size_t i = start;
  if (i >= pending_.size()) return Step::kNeedMore;
  if (pending_[i] == '[') {
    // Linux console: ESC [ [ A .. ESC [ [ E are F1..F5.
    if (i + 1 >= pending_.size()) return Step::kNeedMore;
    const auto c = static_cast<std::uint8_t>(pending_[i + 1]);
    if (!is_final(c)) {
      used = 1;
      return Step::kDone;
    }
    used = 2;
    if (c >= 'A' && c <= 'E') {
      function_key(fi(Fn::kF1) + (c - 'A'), alt ? kAlt : 0);
    }
    return Step::kDone;
  }
  char marker = 0;
  if (pending_[i] == '<' || pending_[i] == '=' || pending_[i] == '>' || pending_[i] == '?') {
    marker = pending_[i++];
  }
  const std::size_t params_start = i;
  while (i < pending_.size()) {
    const auto b = static_cast<std::uint8_t>(pending_[i]);
    if (b >= 0x30 && b <= 0x3F) {
      ++i;
    } else {
      break;
    }
    if (i - start > kMaxSequence) {
      used = i - start;
      overlong_ = true;
      return Step::kDone;
    }
  }
  const std::string_view params_text(pending_.data() + params_start, i - params_start);
  bool intermediate = false;
  while (i < pending_.size()) {
    const auto b = static_cast<std::uint8_t>(pending_[i]);
    // rxvt ends Shift-modified keys with '$' (ESC [ 2 $), where others would put an
    // intermediate byte; no key report has intermediates, so '$' is taken as final.
    if (b < 0x20 || b > 0x2F || b == '$') break;
    intermediate = true;
    ++i;
    if (i - start > kMaxSequence) {
      used = i - start;
      overlong_ = true;
      return Step::kDone;
    }
  }
  if (i >= pending_.size()) return Step::kNeedMore;
  const auto final_byte = static_cast<std::uint8_t>(pending_[i]);
  if (!is_final(final_byte) && final_byte != '$') {
    // Broken off by a byte that belongs to no sequence: drop what came before it and
    // decode that byte afresh.
    used = i - start;
    return Step::kDone;
  }
  used = i - start + 1;
  if (marker != 0 || intermediate) return Step::kDone;  // replies and reports, not keys

  const std::vector<Param> params = parse_params(params_text);
  const int alt_bit = alt ? kAlt : 0;
  switch (final_byte) {
    case '~': {
      const int number = param(params, 0, 1);
      if (number == 200) {
        in_paste_ = true;
        paste_cr_ = false;
      } else if (number == 27) {
        // xterm modifyOtherKeys: CSI 27 ; modifiers ; code ~
        codepoint_key(static_cast<char32_t>(param(params, 2, 0)),
                      mods_from_param(param(params, 1, 1)) | alt_bit);
      } else if (const auto fn = tilde_key(number)) {
        function_key(fi(*fn), mods_from_param(param(params, 1, 1)) | alt_bit);
      }
      break;
    }
    case '^':  // rxvt: with Ctrl
    case '$':  // rxvt: with Shift
    case '@':  // rxvt: with Ctrl and Shift
      if (const auto fn = tilde_key(param(params, 0, 1))) {
        const int mods = final_byte == '^' ? kCtrl : final_byte == '$' ? kShift : kCtrl | kShift;
        function_key(fi(*fn), mods | alt_bit);
      }
      break;
    case 'a': case 'b': case 'c': case 'd': {
      // rxvt: Shift with a cursor key.
      constexpr Fn kMoves[] = {Fn::kUp, Fn::kDown, Fn::kRight, Fn::kLeft};
      function_key(fi(kMoves[final_byte - 'a']), kShift | alt_bit);
      break;
    }
    case 'Z':
      function_key(fi(Fn::kTab), kShift | mods_from_param(param(params, 1, 1)) | alt_bit);
      break;
    case 'u': {
      // kitty: CSI code[:alternates] ; modifiers[:event] ; text u. Key releases (event 3)
      // only come when asked for; they are no key presses.
      if (params.size() >= 2 && params[1].sub == 3) break;
      codepoint_key(static_cast<char32_t>(param(params, 0, 0)),
                    mods_from_param(param(params, 1, 1)) | alt_bit);
      break;
    }
    default:
      if (const auto fn = letter_key(final_byte)) {
        function_key(fi(*fn), mods_from_param(param(params, 1, 1)) | alt_bit);
      }
      break;
  }
  return Step::kDone;
}

// `start` is just after ESC O: an optional modifier parameter and a final letter.
KeyDecoder::Step KeyDecoder::decode_ss3(std::size_t start, bool alt, std::size_t& used) {
  std::size_t i = start;
  while (i < pending_.size() && ((pending_[i] >= '0' && pending_[i] <= '9') || pending_[i] == ';')) {
    ++i;
    if (i - start > kMaxSequence) {
      used = i - start;
      overlong_ = true;
      return Step::kDone;
    }
  }
  if (i >= pending_.size()) return Step::kNeedMore;
  const auto final_byte = static_cast<std::uint8_t>(pending_[i]);
  if (!is_final(final_byte)) {
    used = i - start;
    return Step::kDone;
  }
  used = i - start + 1;
  const std::vector<Param> params = parse_params(std::string_view(pending_.data() + start, i - start));
  // Old xterm and konsole put the modifier alone (ESC O 5 P), newer ones after a 1.
  int mods = mods_from_param(params.size() >= 2 ? param(params, 1, 1) : param(params, 0, 1));
  if (alt) mods |= kAlt;
  switch (final_byte) {
    case 'A': case 'B': case 'C': case 'D': {
      // With the cursor keys in normal mode (set on entry), SS3 arrows come from PuTTY,
      // which sends them for Ctrl with an arrow.
      constexpr Fn kMoves[] = {Fn::kUp, Fn::kDown, Fn::kRight, Fn::kLeft};
      function_key(fi(kMoves[final_byte - 'A']), i == start ? kCtrl | mods : mods);
      break;
    }
    case 'a': case 'b': case 'c': case 'd': {
      // rxvt: Ctrl with a cursor key.
      constexpr Fn kMoves[] = {Fn::kUp, Fn::kDown, Fn::kRight, Fn::kLeft};
      function_key(fi(kMoves[final_byte - 'a']), kCtrl | mods);
      break;
    }
    case 'M':
      codepoint_key('\r', mods);
      break;
    case 'j': case 'k': case 'l': case 'm': case 'n': case 'o': {
      // The keypad in application mode: * + , - . /
      if (mods == 0) character(static_cast<char32_t>("*+,-./"[final_byte - 'j']), false);
      break;
    }
    case 'X':
      if (mods == 0) character('=', false);
      break;
    default:
      if (final_byte >= 'p' && final_byte <= 'y') {
        if (mods == 0) character(static_cast<char32_t>('0' + (final_byte - 'p')), false);
      } else if (const auto fn = letter_key(final_byte)) {
        function_key(fi(*fn), mods);
      }
      break;
  }
  return Step::kDone;
}

KeyDecoder::Step KeyDecoder::decode_utf8(std::size_t pos, bool alt, std::size_t& used) {
  const auto b0 = static_cast<std::uint8_t>(pending_[pos]);
  int length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte: no overlong forms,
  char32_t cp = 0;                        // no surrogates, nothing above U+10FFFF
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    used = 1;  // a stray continuation byte or a byte UTF-8 never uses
    return Step::kDone;
  }
  for (int k = 1; k < length; ++k) {
    if (pos + k >= pending_.size()) return Step::kNeedMore;
    const auto b = static_cast<std::uint8_t>(pending_[pos + k]);
    const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) {
      used = static_cast<std::size_t>(k);  // drop the broken character, keep the byte
      return Step::kDone;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  used = static_cast<std::size_t>(length);
  character(cp, alt);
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
    if (!paste_cr_) emit({keycode::kEnter, 0});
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
    emit({keycode::kEnter, 0});
  } else if (b == '\t') {
    emit({keycode::kTab, 0});
  } else if (b >= 0x20 && b != 0x7F) {
    character(b, false);
  }
  return Step::kDone;
}

void KeyDecoder::control_byte(std::uint8_t b, bool alt) {
  if (alt || b == 0x00) return;  // Alt-combinations and Ctrl-Space have no PC character
  if (b == 0x08 || b == 0x7F) {
    emit({b == erase_ ? keycode::kBackspace : keycode::kCtrlBackspace, 0});
  } else if (b == '\n') {
    emit({keycode::kCtrlEnter, 0});  // Ctrl-Enter (and Ctrl-J) on the terminals that tell
  } else {
    emit({b, 0});
  }
}

void KeyDecoder::character(char32_t cp, bool alt) {
  if (alt || cp < 0x20 || cp == 0x7F) return;
  if (const auto b = cp866::from_unicode(cp)) {
    if (*b >= 0x20) emit({*b, 0});
  }
}

void KeyDecoder::function_key(int fn_index, int mods) {
  if (mods & (kSuper | kHyper)) return;  // the desktop's keys, not the program's
  const PcCodes& codes = kPcCodes[static_cast<std::size_t>(fn_index)];
  std::uint8_t scan_code = codes.plain;
  if (mods & (kAlt | kMeta)) {
    scan_code = codes.alt;
  } else if (mods & kCtrl) {
    scan_code = codes.ctrl;
  } else if (mods & kShift) {
    scan_code = codes.shift;
  }
  if (scan_code != 0) emit({0, scan_code});
}

// A key reported by its Unicode code point with modifiers (kitty, modifyOtherKeys).
void KeyDecoder::codepoint_key(char32_t cp, int mods) {
  if (mods & (kSuper | kHyper)) return;
  const bool alt = (mods & (kAlt | kMeta)) != 0;
  const bool ctrl = (mods & kCtrl) != 0;
  if (cp >= kKittyKeypadFirst && cp <= kKittyKeypadLast) {
    const auto k = static_cast<std::size_t>(cp - kKittyKeypadFirst);
    if (k <= 9) {
      if (!ctrl) character(static_cast<char32_t>('0' + k), alt);
    } else if (k < 10 + kKittyKeypadChars.size()) {
      const char c = kKittyKeypadChars[k - 10];
      if (c == '\r') {
        codepoint_key('\r', mods);
      } else if (!ctrl) {
        character(static_cast<char32_t>(c), alt);
      }
    } else if (k - 18 < kKittyKeypadMoves.size()) {
      function_key(fi(kKittyKeypadMoves[k - 18]), mods);
    }
    return;
  }
  if (cp >= kPrivateUseFirst && cp <= kPrivateUseLast) return;  // kitty's other keys
  if (alt) return;
  switch (cp) {
    case 27:
      emit({keycode::kEsc, 0});
      return;
    case '\r':
      emit({ctrl ? keycode::kCtrlEnter : keycode::kEnter, 0});
      return;
    case '\t':
      if (mods & (kCtrl | kShift)) {
        function_key(fi(Fn::kTab), mods);
      } else {
        emit({keycode::kTab, 0});
      }
      return;
    case 0x08:
    case 0x7F:
      emit({ctrl ? keycode::kCtrlBackspace : keycode::kBackspace, 0});
      return;
    default:
      break;
  }
  if (ctrl) {
    // The control characters the PC keyboard gives with Ctrl.
    char32_t c = cp;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c >= 'a' && c <= 'z') {
      emit({static_cast<std::uint8_t>(c - 'a' + 1), 0});
    } else if (c == '[' || c == '\\' || c == ']') {
      emit({static_cast<std::uint8_t>(c - 0x40), 0});
    } else if (c == '^' || c == '6') {
      emit({0x1E, 0});
    } else if (c == '_' || c == '-') {
      emit({0x1F, 0});
    }
    return;  // Ctrl with a digit, a sign or a Cyrillic letter: nothing
  }
  if (cp < 0x20) {
    control_byte(static_cast<std::uint8_t>(cp), false);
    return;
  }
  character(cp, false);
}

}  // namespace abit
