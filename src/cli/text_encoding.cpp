/*
 * Converts byte streams between UTF-8 and two 8-bit Cyrillic sets through iconv, and guesses which
 * of the two some bytes are in. A Conversion owns one iconv descriptor and the unfinished tail of
 * the last chunk. ToUtf8Source pulls raw blocks through its Conversion and hands the result out in
 * pieces of the size its reader asks for. SampledSource gathers non-ASCII bytes as they pass,
 * which is the part of a text that cyrillic_encoding_of judges by.
 */
#include "cli/text_encoding.hpp"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "text/utf8.hpp"

namespace applicants::cli {
namespace {

// Serves both as the size of one raw read and as the cap on a sample.
constexpr std::size_t kBlock = std::size_t{64} * 1024;

struct Named {
  Encoding encoding;
  std::string_view name;   // for --encoding
  const char* iconv_name;  // for iconv_open
};
constexpr std::array<Named, 3> kEncodings = {{
    {Encoding::kUtf8, "utf-8", "UTF-8"},
    {Encoding::kCp1251, "cp1251", "CP1251"},
    {Encoding::kCp866, "cp866", "CP866"},
}};

// REQUIRES: a row for `encoding` in kEncodings, since the search result is dereferenced unchecked;
// a new enumerator needs its row.
const Named& named(Encoding encoding) {
  return *std::find_if(kEncodings.begin(), kEncodings.end(),
                       [&](const Named& n) { return n.encoding == encoding; });
}

iconv_t handle(void* cd) { return static_cast<iconv_t>(cd); }

// What Russian text holds beyond ASCII: its letters, and the marks its typing uses.
bool russian_letter(char32_t c) { return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451; }
bool russian_mark(char32_t c) {
  return c == U'№' || c == U'«' || c == U'»' || c == U'–' || c == U'—' || c == U'“' || c == U'”' ||
         c == U'„' || c == U'…' || c == 0xA0;
}

// For example, 0xCF is П in CP1251 but a box-drawing character in CP866, so one such byte rules
// CP866 out.
bool reads_as_russian(std::string_view bytes, Encoding encoding) {
  // Only the upper half differs from ASCII.
  std::string upper;
  std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(upper),
               [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
  if (upper.empty()) return false;
  Conversion conversion(encoding, Encoding::kUtf8);
  std::string utf8;
  if (!conversion.ok() || !conversion.convert(upper, utf8)) return false;
  std::size_t letters = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto c = next_utf8_char(utf8, at);
    if (!c || !(russian_letter(*c) || russian_mark(*c))) return false;
    letters += russian_letter(*c) ? 1 : 0;
  }
  // Marks alone prove nothing: a lone 0xAB is « in CP1251, which gives no letter and so false, but
  // л in CP866.
  return letters > 0;
}

}  // namespace

std::string_view encoding_name(Encoding encoding) { return named(encoding).name; }

std::optional<Encoding> encoding_named(std::string_view name) {
  for (const Named& n : kEncodings) {
    if (n.name == name) return n.encoding;
  }
  return std::nullopt;
}

// iconv_open takes the target first, then the source.
Conversion::Conversion(Encoding from, Encoding to)
    : cd_(::iconv_open(named(to).iconv_name, named(from).iconv_name)) {}

Conversion::~Conversion() {
  if (ok()) ::iconv_close(handle(cd_));
}

bool Conversion::ok() const { return cd_ != reinterpret_cast<void*>(-1); }

bool Conversion::convert(std::string_view in, std::string& out, std::size_t& consumed) {
  const std::size_t carried = pending_.size();
  std::string input = std::move(pending_);
  pending_.clear();
  input.append(in);
  char* from = input.data();
  std::size_t left = input.size();
  std::array<char, std::size_t{16} * 1024> block{};
  while (left > 0) {
    char* to = block.data();
    std::size_t room = block.size();
    const std::size_t done = ::iconv(handle(cd_), &from, &left, &to, &room);
    out.append(block.data(), static_cast<std::size_t>(to - block.data()));
    // On E2BIG the block is full; iconv has moved `from` and `left` past what it converted, so the
    // next round resumes there.
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    if (errno == EINVAL) {
      pending_.assign(from, left);
      break;
    }
    // `taken` also counts bytes carried over from the previous call: with 1 carried and 5 taken, 4
    // bytes of `in` were converted.
    const auto taken = static_cast<std::size_t>(from - input.data());
    consumed = taken > carried ? taken - carried : 0;
    return false;
  }
  consumed = in.size();
  return true;
}

ToUtf8Source::ToUtf8Source(ByteSource& source, Encoding from)
    : source_(source), conversion_(from, Encoding::kUtf8) {}

// Loops until there is a byte to give or an end or error to report, because a result of 0 bytes
// without an error means the end.
ByteSource::Result ToUtf8Source::read(char* buffer, std::size_t size) {
  for (;;) {
    if (given_ < converted_.size()) {
      const std::size_t n = std::min(size, converted_.size() - given_);
      std::memcpy(buffer, converted_.data() + given_, n);
      given_ += n;
      return {n, 0};
    }
    converted_.clear();
    given_ = 0;
    // Checked only once converted_ is used up, so the text before a bad byte is delivered first;
    // every later read fails again.
    if (bad_line_ != 0) return {0, EILSEQ};
    if (ended_) return {0, 0};
    raw_.resize(kBlock);
    const Result got = source_.read(raw_.data(), raw_.size());
    if (got.error != 0) return got;
    if (got.bytes == 0) {
      ended_ = true;
      continue;
    }
    const std::string_view chunk(raw_.data(), got.bytes);
    std::size_t consumed = 0;
    const bool converted = conversion_.convert(chunk, converted_, consumed);
    line_ += static_cast<std::size_t>(
        std::count(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(consumed), '\n'));
    if (!converted) {
      bad_line_ = line_;
      bad_byte_ = static_cast<unsigned char>(chunk[consumed]);
    }
  }
}

ByteSource::Result SampledSource::read(char* buffer, std::size_t size) {
  const Result got = source_.read(buffer, size);
  for (std::size_t i = 0; i < got.bytes && sample_.size() < kBlock; ++i) {
    if (static_cast<unsigned char>(buffer[i]) >= 0x80) sample_ += buffer[i];
  }
  return got;
}

// The order decides when both fit: 0xE0 to 0xEF are letters in either set, so text of those bytes
// alone is taken as CP1251.
std::optional<Encoding> cyrillic_encoding_of(std::string_view bytes) {
  for (const Encoding e : {Encoding::kCp1251, Encoding::kCp866}) {
    if (reads_as_russian(bytes, e)) return e;
  }
  return std::nullopt;
}

}  // namespace applicants::cli
