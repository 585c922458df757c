#pragma once
// Code page 866: the character set of every text, screen cell, key and data file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "text/utf8.hpp"

namespace applicants::cp866 {

// The Unicode character that the PC screen shows for each byte. 0x00 shows as a blank,
// the control codes as the classic symbols, 0xFF as a no-break space.
inline constexpr std::array<char32_t, 256> kGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'А',      U'Б',      U'В',      U'Г',      U'Д',      U'Е',      U'Ж',      U'З',
    U'И',      U'Й',      U'К',      U'Л',      U'М',      U'Н',      U'О',      U'П',
    U'Р',      U'С',      U'Т',      U'У',      U'Ф',      U'Х',      U'Ц',      U'Ч',
    U'Ш',      U'Щ',      U'Ъ',      U'Ы',      U'Ь',      U'Э',      U'Ю',      U'Я',
    U'а',      U'б',      U'в',      U'г',      U'д',      U'е',      U'ж',      U'з',
    U'и',      U'й',      U'к',      U'л',      U'м',      U'н',      U'о',      U'п',
    U'░',      U'▒',      U'▓',      U'│',      U'┤',      U'╡',      U'╢',      U'╖',
    U'╕',      U'╣',      U'║',      U'╗',      U'╝',      U'╜',      U'╛',      U'┐',
    U'└',      U'┴',      U'┬',      U'├',      U'─',      U'┼',      U'╞',      U'╟',
    U'╚',      U'╔',      U'╩',      U'╦',      U'╠',      U'═',      U'╬',      U'╧',
    U'╨',      U'╤',      U'╥',      U'╙',      U'╘',      U'╒',      U'╓',      U'╫',
    U'╪',      U'┘',      U'┌',      U'█',      U'▄',      U'▌',      U'▐',      U'▀',
    U'р',      U'с',      U'т',      U'у',      U'ф',      U'х',      U'ц',      U'ч',
    U'ш',      U'щ',      U'ъ',      U'ы',      U'ь',      U'э',      U'ю',      U'я',
    U'Ё',      U'ё',      U'Є',      U'є',      U'Ї',      U'ї',      U'Ў',      U'ў',
    U'°',      U'∙',      U'·',      U'√',      U'№',      U'¤',      U'■',      U'\u00A0',
};

// from_unicode() for the upper half at run time, by a table indexed by the character: a CSV
// import or a paste meets a Cyrillic letter in almost every text.
std::optional<std::uint8_t> upper_half_byte(char32_t cp);

// The byte for a Unicode character typed or written in source: ASCII as itself, the
// letters, box drawing and signs of the upper half by the table. nullopt when CP866 lacks it.
// The control-code symbols are not mapped back: typing "☺" gives no control code.
constexpr std::optional<std::uint8_t> from_unicode(char32_t cp) {
  if (cp < 0x80) return static_cast<std::uint8_t>(cp);
  if (!std::is_constant_evaluated()) return upper_half_byte(cp);
  for (int b = 0x80; b < 0x100; ++b) {
    if (kGlyphs[b] == cp) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

// Appends the UTF-8 form of `cp` to `out`.
void append_utf8(std::string& out, char32_t cp);

// Every byte as the glyph the screen shows for it (for screens and test output).
std::string glyphs_to_utf8(std::string_view text);
// The same, appended to `out`: what a data file's lines become on their way to a terminal,
// so that no byte of them reaches it as a control code.
void append_glyphs(std::string_view text, std::string& out);

// A text for the operating system or a shell: bytes below 0x80 as they are, the upper half by
// the table (so a file name "данные.dat" becomes readable UTF-8).
std::string text_to_utf8(std::string_view text);

// UTF-8 to CP866; malformed sequences and characters CP866 lacks are dropped.
std::string from_utf8(std::string_view text);

// Compile-time conversion of a UTF-8 source literal; fails to compile on a character CP866
// lacks, so every system text in the code is known to be representable.
template <std::size_t N>
struct EncodedLiteral {
  std::array<char, N + 1> bytes{};
  std::size_t size = 0;
};

template <std::size_t N>
consteval EncodedLiteral<N> encode_literal(std::string_view text) {
  EncodedLiteral<N> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto cp = next_utf8_char(text, pos);
    if (!cp) throw std::invalid_argument("malformed UTF-8 in a CP866 literal");
    const auto b = from_unicode(*cp);
    if (!b) throw std::invalid_argument("character not in code page 866");
    out.bytes[out.size++] = static_cast<char>(*b);
  }
  return out;
}

// One object per distinct literal, named by its UTF-8 bytes. (A class-type template argument
// would be the modern spelling, but clang 14 crashes on it in ordinary initialisations.)
template <char... Utf8>
struct LiteralHolder {
  static constexpr char utf8[sizeof...(Utf8) + 1] = {Utf8..., '\0'};
  static constexpr auto value =
      encode_literal<sizeof...(Utf8)>(std::string_view(utf8, sizeof...(Utf8)));
};

}  // namespace applicants::cp866

namespace applicants::literals {
// "Список абитурьентов"_cp866 is the CP866 bytes of that text, as a std::string_view.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#ifdef __clang__
#pragma clang diagnostic ignored "-Wgnu-string-literal-operator-template"
#endif
template <typename Char, Char... Utf8>
constexpr std::string_view operator""_cp866() {
  using Holder = cp866::LiteralHolder<static_cast<char>(Utf8)...>;
  return std::string_view(Holder::value.bytes.data(), Holder::value.size);
}
#pragma GCC diagnostic pop
}  // namespace applicants::literals
