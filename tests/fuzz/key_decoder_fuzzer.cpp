// Any bytes as what a terminal sends for key presses. Checked for every input:
//
// - Cut anywhere, the same keys: the bytes fed whole and fed in pieces (the input chooses the
//   cuts) give the same keys, the same unfinished state, and the same keys once the
//   terminal falls silent.
// - A timeout never breaks what follows. The terminal calls expire() once it has been silent
//   for KeyDecoder::kEscapeWait while incomplete() holds; here it is called after any prefix
//   of the bytes, which covers each such moment. Afterwards nothing is left unfinished and
//   the decoder is as new: a well-formed key sequence fed next, even byte by byte, gives
//   exactly its key, and the rest of the bytes give the keys a new decoder gives them.
// - Every key is a PC key: a character (ch != 0, no scan code) or an extended key (ch == 0
//   with a scan code).
//
// Input: a header, then the bytes. Header byte 0: bit 0 picks the erase character (0x08 or
// 0x7F), bits 1-3 the number n of piece lengths that follow (each 1 + its low 4 bits, used
// in turn). Then two bytes (little-endian) for where the timeout falls, taken modulo the
// number of bytes plus one, and one that picks the well-formed sequence.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "terminal/key_decoder.hpp"

namespace {

using namespace applicants;

struct WellFormed {
  std::string_view bytes;
  std::vector<Key> keys;
  bool needs_silence;  // a lone Esc: a key only once the terminal falls silent
};

const std::vector<WellFormed>& well_formed() {
  static const std::vector<WellFormed> table = {
      {"\x1b[A", {{0, scan::kUp}}, false},
      {"\x1bOP", {{0, scan::kF1}}, false},
      {"\x1b[1;5C", {{0, scan::kCtrlRight}}, false},
      {"\x1b[3~", {{0, scan::kDel}}, false},
      {"\x1b[21~", {{0, scan::kF10}}, false},
      {"\x1b[[A", {{0, scan::kF1}}, false},
      {"\x1b[13;5u", {{keycode::kCtrlEnter, 0}}, false},
      {"\x1b[27;5;13~", {{keycode::kCtrlEnter, 0}}, false},
      {"\x1b[200~a\r\x1b[201~", {{'a', 0}, {keycode::kEnter, 0}}, false},
      {"\xd0\x94", {{0x84, 0}}, false},  // Cyrillic capital De, CP866 0x84
      {"\r", {{keycode::kEnter, 0}}, false},
      {"\x1b", {{keycode::kEsc, 0}}, true},
  };
  return table;
}

// The header, read byte by byte; missing bytes are 0.
class Header {
 public:
  Header(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : (pos_++, 0); }
  std::size_t used() const { return pos_ < size_ ? pos_ : size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

void drain(KeyDecoder& decoder, std::vector<Key>& keys) {
  while (auto key = decoder.next()) {
    fuzz::check((key->ch != 0) != (key->scan != 0), "a key that is no PC key");
    keys.push_back(*key);
  }
}

// The keys of `bytes` fed to a new decoder, before and after the terminal falls silent.
struct Decoded {
  std::vector<Key> keys;
  bool incomplete = false;
  std::vector<Key> after_silence;
};

Decoded decode(std::uint8_t erase, std::string_view bytes, const std::vector<std::size_t>& pieces) {
  KeyDecoder decoder(erase);
  Decoded out;
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < bytes.size(); ++i) {
    const std::size_t n = pieces.empty() ? bytes.size() : pieces[i % pieces.size()];
    decoder.feed(bytes.substr(pos, n));
    pos += std::min(n, bytes.size() - pos);
    drain(decoder, out.keys);
  }
  out.incomplete = decoder.incomplete();
  decoder.expire();
  fuzz::check(!decoder.incomplete(), "still unfinished after expire()");
  out.after_silence = out.keys;
  drain(decoder, out.after_silence);
  return out;
}

void check_timeout(std::uint8_t erase, std::string_view bytes, std::size_t at,
                   const WellFormed& next) {
  KeyDecoder decoder(erase);
  std::vector<Key> ignored;
  decoder.feed(bytes.substr(0, at));
  decoder.expire();
  drain(decoder, ignored);
  fuzz::check(!decoder.incomplete(), "unfinished after a timeout");

  for (const char b : next.bytes) decoder.feed(std::string_view(&b, 1));
  if (next.needs_silence) decoder.expire();
  std::vector<Key> keys;
  drain(decoder, keys);
  fuzz::check(keys == next.keys, "a well-formed sequence after a timeout gave other keys");
  fuzz::check(!decoder.incomplete(), "unfinished after a well-formed sequence");

  const std::string_view rest = bytes.substr(at);
  decoder.feed(rest);
  decoder.expire();
  keys.clear();
  drain(decoder, keys);
  fuzz::check(keys == decode(erase, rest, {}).after_silence,
              "after a timeout the bytes gave other keys than in a new decoder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Header header(data, size);
  const std::uint8_t flags = header.next();
  const std::uint8_t erase = (flags & 1) != 0 ? 0x08 : 0x7F;
  std::vector<std::size_t> pieces((flags >> 1) & 7);
  for (auto& piece : pieces) piece = 1 + (header.next() & 15);
  const unsigned timeout_low = header.next();
  const unsigned timeout = timeout_low | (static_cast<unsigned>(header.next()) << 8);
  const std::uint8_t next = header.next();
  const std::string_view bytes(reinterpret_cast<const char*>(data) + header.used(),
                               size - header.used());

  const Decoded whole = decode(erase, bytes, {});
  const Decoded cut = decode(erase, bytes, pieces.empty() ? std::vector<std::size_t>{1} : pieces);
  fuzz::check(cut.keys == whole.keys, "cut bytes gave other keys than whole");
  fuzz::check(cut.incomplete == whole.incomplete, "cut bytes left another unfinished state");
  fuzz::check(cut.after_silence == whole.after_silence,
              "cut bytes gave other keys after the silence");

  const auto& table = well_formed();
  check_timeout(erase, bytes, timeout % (bytes.size() + 1), table[next % table.size()]);
  return 0;
}
