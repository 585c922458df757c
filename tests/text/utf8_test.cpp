/*
 * Checks the UTF-8 decoder on the first character of literal byte strings, then runs the encoder's
 * output back through it; the closing comparison with a literal checks the encoder without the
 * decoder.
 */
#include "text/utf8.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace applicants {
namespace {

TEST(Utf8, DecodesWellFormedCharactersOnly) {
  struct Case {
    const char* name;
    std::string_view text;
    Utf8Char::Status status;
    char32_t cp;  // when kOk
    // On failure, the bytes that still formed a valid start, at least one: E2 84 then 'x' gives 2,
    // leaving 'x' unread, while ED A0 gives 1 because A0 cannot follow ED.
    std::size_t size;
  };
  constexpr Utf8Char::Status kOk = Utf8Char::kOk, kBad = Utf8Char::kMalformed,
                             kCut = Utf8Char::kIncomplete;
  const Case cases[] = {
      {"ASCII", "ab", kOk, U'a', 1},
      {"two bytes", "Жx", kOk, U'Ж', 2},
      {"three bytes", "№", kOk, U'№', 3},
      {"four bytes", "\xf0\x9f\x98\x80", kOk, U'\U0001F600', 4},
      {"the highest", "\xf4\x8f\xbf\xbf", kOk, U'\U0010FFFF', 4},
      {"a stray continuation byte",
       "\x80"
       "a",
       kBad, 0, 1},
      {"a byte UTF-8 never uses", "\xff", kBad, 0, 1},
      {"overlong two-byte form", "\xc1\x81", kBad, 0, 1},
      {"overlong three-byte form", "\xe0\x80\x80", kBad, 0, 1},
      {"surrogate", "\xed\xa0\x80", kBad, 0, 1},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", kBad, 0, 1},
      {"broken by its third byte, which is kept", "\xe2\x84x", kBad, 0, 2},
      {"cut off by the end", "\xe2\x84", kCut, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Char got = first_utf8_char(c.text);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.size, c.size);
    if (c.status == kOk) {
      EXPECT_EQ(got.cp, c.cp);
    }
  }
}

TEST(Utf8, EncodesWhatItDecodes) {
  // Covers encoded lengths one to four; U+FFFF and U+10FFFF are the last code points of three and
  // four bytes.
  for (const char32_t cp : {U'a', U'\u00A0', U'Ж', U'\u2302', U'\uFFFF', U'\U0010FFFF'}) {
    char bytes[4] = {};
    const std::size_t size = encode_utf8(cp, bytes);
    // The explicit size matters: a four-byte character fills the array and leaves no terminating
    // zero.
    const Utf8Char back = first_utf8_char(std::string_view(bytes, size));
    EXPECT_EQ(back.status, Utf8Char::kOk);
    EXPECT_EQ(back.cp, cp);
    EXPECT_EQ(back.size, size);
  }
  char bytes[4] = {};
  // Both arguments are evaluated before the string is built, so it copies bytes already encoded.
  EXPECT_EQ(std::string(bytes, encode_utf8(U'№', bytes)), "№");
}

}  // namespace
}  // namespace applicants
