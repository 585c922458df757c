/*
 * Feeds byte streams to KeyDecoder and compares the keys that come out with the expected ones.
 * Except in the last test, the cases are rows of tables: run_table() hands a row to decode(),
 * which passes on the reads in order, turns a pause into expire(), and collects the keys after
 * each step. Expected keys are written in the notation of parse_keys(), or as Key values by
 * character or scan code. The last test drives the decoder by hand to look at its state between
 * reads.
 */
#include "terminal/key_decoder.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scripted_terminal.hpp"

namespace applicants {
namespace {

// A pause in a case's byte stream long enough for the decoder to give up waiting.
const std::string kPause = "<pause>";

struct Case {
  const char* name;
  std::vector<std::string> reads;  // what each read() returned, or kPause
  std::vector<Key> keys;
  // The terminal's erase character, which settles whether byte 0x7F or 0x08 is Backspace; the
  // other one is then Ctrl-Backspace.
  std::uint8_t erase = 0x7F;
};

std::vector<Key> k(std::string_view notation) { return parse_keys(notation); }
// A key without a character has 0 for it and is told apart by its scan code, such as 0x77 for
// Ctrl-Home.
std::vector<Key> ext(std::uint8_t scan_code) { return {Key{0, scan_code}}; }
std::vector<Key> none() { return {}; }

std::vector<Key> decode(const Case& c) {
  // Each case gets its own decoder, so input left half read cannot leak into the next row.
  KeyDecoder decoder(c.erase);
  std::vector<Key> out;
  for (const auto& read : c.reads) {
    // The marker is compared as text, so a case cannot feed these same characters as one read of
    // real input.
    if (read == kPause) {
      decoder.expire();
    } else {
      decoder.feed(read);
    }
    while (auto key = decoder.next()) out.push_back(*key);
  }
  // A stream always ends with the terminal falling silent.
  decoder.expire();
  while (auto key = decoder.next()) out.push_back(*key);
  return out;
}

std::string show(const std::vector<Key>& keys) {
  std::string out;
  char buf[16];
  for (const Key key : keys) {
    // A character key prints as its byte, the letter a as 61, and a key without one as its scan
    // code after "0:", Ctrl-Home as 0:77.
    std::snprintf(buf, sizeof buf, key.ch ? "%02X " : "0:%02X ", key.ch ? key.ch : key.scan);
    out += buf;
  }
  return out;
}

void run_table(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = decode(c);
    // EXPECT rather than ASSERT, so that one failing row does not keep the rest of the table from
    // running.
    EXPECT_EQ(got, c.keys) << "got " << show(got) << " want " << show(c.keys);
  }
}

TEST(KeyDecoder, ControlBytesAndTheEraseCharacter) {
  // The fourth value of a row sets the erase character: 0x08 swaps the meanings of the two bytes,
  // and 0x15 leaves them as with 0x7F. The length given for "a\0b" keeps the string from ending at
  // its zero byte.
  run_table({
      {"letters and digits", {"ab1 "}, k("ab1 ")},
      {"Enter is CR", {"\r"}, k("<Enter>")},
      {"LF is Ctrl-Enter", {"\n"}, k("<C-Enter>")},
      {"Tab", {"\t"}, k("<Tab>")},
      {"DEL is Backspace where it is the erase character", {"\x7f"}, k("<BS>")},
      {"BS is then Ctrl-Backspace", {"\x08"}, k("<C-BS>")},
      {"BS is Backspace where it is the erase character", {"\x08"}, k("<BS>"), 0x08},
      {"DEL is then Ctrl-Backspace", {"\x7f"}, k("<C-BS>"), 0x08},
      {"an unusual erase character counts as DEL", {"\x7f\x08"}, k("<BS><C-BS>"), 0x15},
      {"Ctrl-letters are keys, not signals",
       {"\x03\x1a\x13\x11\x01"},
       k("<C-c><C-z><C-s><C-q><C-a>")},
      {"Ctrl-Space has no PC character", {std::string("a\0b", 3)}, k("ab")},
  });
}

TEST(KeyDecoder, Utf8IsTypedAsCp866) {
  // The letter a is a hex digit, so it stands in a literal of its own; joined on, it would become
  // part of the escape before it. In the malformed rows the bad bytes give no key, and a letter
  // after them still comes through.
  run_table({
      {"Cyrillic", {"Жёлтый №"}, k("Жёлтый №")},
      {"a character CP866 lacks is dropped", {"a€b"}, k("ab")},
      {"a control-code symbol gives no control code", {"☺x"}, k("x")},
      {"no-break space", {"\xc2\xa0"}, {Key{0xFF, 0}}},
      {"a lead byte broken off keeps the next byte", {"\xd0x"}, k("x")},
      {"stray continuation bytes",
       {"\x80\xbf"
        "a"},
       k("a")},
      {"overlong two-byte form",
       {"\xc0\x80"
        "a"},
       k("a")},
      {"overlong three-byte form",
       {"\xe0\x80\x80"
        "a"},
       k("a")},
      {"surrogate",
       {"\xed\xa0\x80"
        "a"},
       k("a")},
      {"beyond U+10FFFF",
       {"\xf4\x90\x80\x80"
        "a"},
       k("a")},
      {"bytes UTF-8 never uses",
       {"\xfe\xff"
        "a"},
       k("a")},
      {"split between reads", {"\xd0", "\x96"}, k("Ж")},
      {"unfinished at the end", {"a\xd0"}, k("a")},
  });
}

TEST(KeyDecoder, CursorAndEditingKeys) {
  // The number after the semicolon is 1 plus the modifier bits: Shift 1, Alt 2, Ctrl 4, Super 8,
  // Caps Lock 64. So 5 is Ctrl, 3 is Alt, and 69 is 1 + 4 + 64, Ctrl with Caps Lock on.
  run_table({
      {"arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, k("<Up><Down><Right><Left>")},
      {"Home End as letters (VTE, xterm)", {"\x1b[H\x1b[F"}, k("<Home><End>")},
      {"Home End as numbers (PuTTY, screen, tmux, Linux)", {"\x1b[1~\x1b[4~"}, k("<Home><End>")},
      {"Home End (rxvt)", {"\x1b[7~\x1b[8~"}, k("<Home><End>")},
      {"Ins Del PgUp PgDn", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, k("<Ins><Del><PgUp><PgDn>")},
      {"Ctrl with arrows (xterm)", {"\x1b[1;5D\x1b[1;5C"}, k("<C-Left><C-Right>")},
      {"Ctrl with arrows (rxvt)", {"\x1bOd\x1bOc"}, k("<C-Left><C-Right>")},
      {"Ctrl with arrows (PuTTY)", {"\x1bOD\x1bOC"}, k("<C-Left><C-Right>")},
      {"Shift leaves the cursor keys as they are", {"\x1b[1;2A\x1b[a\x1b[3$"}, k("<Up><Up><Del>")},
      {"Ctrl-Home and Ctrl-Ins are the PC's own keys", {"\x1b[1;5H"}, ext(0x77)},
      {"Ctrl-Ins (rxvt)", {"\x1b[2^"}, ext(0x92)},
      {"Alt-Left (xterm)", {"\x1b[1;3D"}, ext(0x9B)},
      {"Alt-Up (rxvt: ESC before the sequence)", {"\x1b\x1b[A"}, ext(0x98)},
      {"Shift-Tab", {"\x1b[Z"}, ext(0x0F)},
      {"the keypad in application mode", {"\x1bOp\x1bOy\x1bOk\x1bOM"}, k("09+<Enter>")},
      {"Caps Lock and Num Lock bits are ignored", {"\x1b[1;69D"}, k("<C-Left>")},
      {"Super is the desktop's", {"\x1b[1;9D"}, none()},
  });
}

TEST(KeyDecoder, FunctionKeys) {
  std::vector<Key> f1_to_f12;
  f1_to_f12.reserve(12);
  // F1 to F10 have consecutive scan codes, 0x3B to 0x44, but F11 and F12 do not follow on from
  // them and are added separately.
  for (int f = 0; f < 10; ++f) f1_to_f12.push_back({0, static_cast<std::uint8_t>(0x3B + f)});
  f1_to_f12.push_back({0, 0x85});
  f1_to_f12.push_back({0, 0x86});
  // The numbers skip 16 and 22, so no single offset leads from them to the function key.
  const std::string xterm_f5_to_f12 =
      "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~";
  // With a modifier, a function key has a scan code of its own: Ctrl-F1 is 0x5E, so Ctrl-F8 is
  // 0x5E + 7, or 0x65.
  run_table({
      {"F1-F4 as SS3 (xterm, VTE), F5-F12 as numbers",
       {"\x1bOP\x1bOQ\x1bOR\x1bOS" + xterm_f5_to_f12},
       f1_to_f12},
      {"F1-F4 as numbers (PuTTY, rxvt)",
       {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~" + xterm_f5_to_f12},
       f1_to_f12},
      {"F1-F5 (Linux console)", {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}, k("<F1><F2><F3><F4><F5>")},
      {"Shift-F1 (xterm)", {"\x1b[1;2P"}, ext(0x54)},
      {"Shift-F1 (old xterm, konsole)", {"\x1bO2P"}, ext(0x54)},
      {"Ctrl-F8", {"\x1b[19;5~"}, ext(0x65)},
      {"Alt-F12", {"\x1b[24;3~"}, ext(0x8C)},
      {"Ctrl-F1 (rxvt)", {"\x1b[11^"}, ext(0x5E)},
  });
}

TEST(KeyDecoder, KittyAndModifyOtherKeys) {
  // Before the u stands a code point, or a number such as 57399 for a key that has none; after a
  // colon comes the event, 2 for a repeat and 3 for a release. The other form is 27;modifier;code,
  // so 27;5;13 is Ctrl with CR, or Ctrl-Enter.
  run_table({
      {"kitty Esc", {"\x1b[27u"}, k("<Esc>")},
      {"kitty Ctrl-Enter", {"\x1b[13;5u"}, k("<C-Enter>")},
      {"kitty Shift-Enter is Enter", {"\x1b[13;2u"}, k("<Enter>")},
      {"kitty Ctrl-Backspace", {"\x1b[127;5u"}, k("<C-BS>")},
      {"kitty Ctrl-letters, with or without Shift", {"\x1b[97;5u\x1b[122;6u"}, k("<C-a><C-z>")},
      {"kitty Ctrl-Tab and Shift-Tab", {"\x1b[9;5u\x1b[9;2u"}, {Key{0, 0x94}, Key{0, 0x0F}}},
      {"kitty Alt-letter has no PC character", {"\x1b[120;3ux"}, k("x")},
      {"kitty Ctrl with a Cyrillic letter", {"\x1b[1078;5u"}, none()},
      {"kitty keypad digits and Enter",
       {"\x1b[57399u\x1b[57408u\x1b[57413u\x1b[57414u"},
       k("09+<Enter>")},
      {"kitty keypad cursor keys", {"\x1b[57417;5u\x1b[57426u"}, k("<C-Left><Del>")},
      {"kitty modifier keys alone", {"\x1b[57441u"}, none()},
      {"kitty key release", {"\x1b[97;5:3u"}, none()},
      {"kitty key repeat is a press", {"\x1b[97;5:2u"}, k("<C-a>")},
      {"kitty F3 and F1 with Ctrl", {"\x1b[13~\x1b[1;5P"}, {Key{0, 0x3D}, Key{0, 0x5E}}},
      {"modifyOtherKeys Ctrl-Enter", {"\x1b[27;5;13~"}, k("<C-Enter>")},
      {"modifyOtherKeys Ctrl-Backspace", {"\x1b[27;5;127~\x1b[27;5;8~"}, k("<C-BS><C-BS>")},
      {"modifyOtherKeys Shift with a sign", {"\x1b[27;2;33~"}, k("!")},
      {"modifyOtherKeys Ctrl-letter", {"\x1b[27;5;113~"}, k("<C-q>")},
      {"modifyOtherKeys Ctrl-] and Ctrl-^",
       {"\x1b[27;5;93~\x1b[27;5;54~"},
       {Key{0x1D, 0}, Key{0x1E, 0}}},
  });
}

TEST(KeyDecoder, EscapeAloneUnknownSequencesAndAlt) {
  // ESC may be a key or the start of a sequence, and the pause decides: after it, [A is plain
  // text, while without it the pieces join up. A sequence that is unknown, too long or unfinished
  // must vanish whole, so that only the x behind it is typed. A control byte breaks a sequence off
  // and still counts as a key.
  run_table({
      {"a lone Esc once the terminal falls silent", {"\x1b", kPause}, k("<Esc>")},
      {"the rest of a sequence after the pause is text", {"\x1b", kPause, "[A"}, k("<Esc>[A")},
      {"Esc twice", {"\x1b\x1b", kPause}, k("<Esc><Esc>")},
      {"a sequence split between reads", {"\x1b", "[", "1;", "5D"}, k("<C-Left>")},
      {"an unfinished sequence is dropped whole", {"\x1b[1;5", kPause, "x"}, k("x")},
      {"an unfinished SS3 is dropped whole", {"\x1bO", kPause, "x"}, k("x")},
      {"unknown number", {"\x1b[99~x"}, k("x")},
      {"unknown final byte", {"\x1b[1;2;3Xx"}, k("x")},
      {"terminal replies", {"\x1b[?1;2c\x1b[>0;95;0c\x1b[?1ux"}, k("x")},
      {"a sequence broken off by a control byte", {"\x1b[12\x03"}, k("<C-c>")},
      {"a sequence longer than any key leaves no text",
       {"\x1b[" + std::string(100, '1') + "Ax"},
       k("x")},
      {"a too long sequence split between reads",
       {"\x1b[" + std::string(70, ';'), "1111A", "x"},
       k("x")},
      {"Alt with a letter", {"\x1bxa"}, k("a")},
      {"Alt with a Cyrillic letter", {"\x1bжa"}, k("a")},
      {"Alt with Enter", {"\x1b\r"}, none()},
  });
}

TEST(KeyDecoder, BracketedPasteIsTypedAsText) {
  // Inside the markers bytes are text, not keys, so ESC [ A loses its ESC and types [A. CR LF
  // stays one Enter even when a read ends between the two, so the CR has to be remembered across
  // reads.
  run_table({
      {"text and line breaks", {"\x1b[200~Иванов\r\nПётр\x1b[201~"}, k("Иванов<Enter>Пётр")},
      {"CR, LF and CR LF are one Enter each",
       {"\x1b[200~a\rb\nc\r\nd\x1b[201~"},
       k("a<Enter>b<Enter>c<Enter>d")},
      {"tabs stay, other control bytes and ESC are dropped",
       {"\x1b[200~a\tb\x01\x7f\x19\x1b[Ac\x1b[201~"},
       k("a<Tab>b[Ac")},
      {"a paste split between reads, CR LF too",
       {"\x1b[20", "0~a\r", "\nb\x1b[2", "01~c"},
       k("a<Enter>bc")},
      {"keys after the paste are keys again", {"\x1b[200~x\x1b[201~\x1b[A\x7f"}, k("x<Up><BS>")},
      {"an unterminated paste ends when the terminal falls silent",
       {"\x1b[200~ab", kPause, "\x1b[A"},
       k("ab<Up>")},
      {"a lone end marker is nothing", {"\x1b[201~x"}, k("x")},
  });
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  KeyDecoder decoder;
  // One read holds a whole key and the start of another: the a must come out at once while the
  // rest waits.
  decoder.feed("a\x1b[1;");
  EXPECT_EQ(decoder.next(), (Key{'a', 0}));
  EXPECT_FALSE(decoder.has_key());
  EXPECT_TRUE(decoder.incomplete());
  decoder.feed("5C");
  EXPECT_FALSE(decoder.incomplete());
  EXPECT_EQ(decoder.next(), (Key{0, scan::kCtrlRight}));

  // Nothing follows this ESC, so it stays undecided until expire() makes it the Esc key, and
  // exactly one key comes of it.
  decoder.feed("\x1b");
  EXPECT_TRUE(decoder.incomplete());
  EXPECT_FALSE(decoder.has_key());
  decoder.expire();
  EXPECT_FALSE(decoder.incomplete());
  EXPECT_EQ(decoder.next(), (Key{keycode::kEsc, 0}));
  EXPECT_EQ(decoder.next(), std::nullopt);
}

}  // namespace
}  // namespace applicants
