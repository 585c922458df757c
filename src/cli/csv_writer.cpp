#include "cli/csv_writer.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/decimal_text.hpp"
#include "text/cp866.hpp"

namespace applicants::cli {
namespace {

// The integers' longest form, "-32768", and the delimiter after it.
constexpr std::size_t kNumberBound = kDecimalBound + 1;

// What each CP866 byte becomes in the output, for one form.
struct ByteTable {
  // The byte's UTF-8 (at most 3 bytes) and, in the fourth, its length and the flags below:
  // one load of four bytes tells all, and one store writes the bytes (the fourth, past
  // their end, is overwritten by what follows).
  std::array<std::array<char, 4>, 256> out{};
  // The Cyrillic letters (0x80..0xAF and 0xE0..0xEF) are two bytes each and no reason for
  // quotes, as in both forms: eight of them go out as sixteen bytes at places known ahead.
  bool letters_in_pairs = false;
  char delimiter = ',';
  bool spreadsheet_safe = false;
};

constexpr unsigned kLength = 3;
// The byte makes the text quoted: the delimiter, a double quote, CR or LF as they stand in
// the output. (A NUL is written as it is: the import refuses it quoted or not.)
constexpr unsigned kQuotes = 4;
// The byte is a double quote in the output, doubled inside quotes.
constexpr unsigned kDoubled = 8;

std::shared_ptr<const ByteTable> make_table(const CsvRowForm& form) {
  auto t = std::make_shared<ByteTable>();
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = form.glyphs ? cp866::glyphs_to_utf8(one) : cp866::text_to_utf8(one);
    std::memcpy(t->out[b].data(), utf8.data(), utf8.size());
    const bool single = utf8.size() == 1;
    const char c = utf8[0];
    const bool quotes = single && (c == form.delimiter || c == '"' || c == '\r' || c == '\n');
    const bool doubled = single && c == '"';
    t->out[b][3] =
        static_cast<char>(utf8.size() | (quotes ? kQuotes : 0) | (doubled ? kDoubled : 0));
  }
  t->letters_in_pairs = true;
  for (int b = 0; b < 256; ++b) {
    if ((b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF)) {
      t->letters_in_pairs = t->letters_in_pairs && t->out[b][3] == 2;
    }
  }
  t->delimiter = form.delimiter;
  t->spreadsheet_safe = form.spreadsheet_safe;
  return t;
}

// The byte's UTF-8 stored at `out` (with a byte of overrun); its flags.
unsigned put(char*& out, const ByteTable& t, unsigned char b) {
  std::uint32_t entry;
  std::memcpy(&entry, t.out[b].data(), 4);
  std::memcpy(out, &entry, 4);
  const auto meta = static_cast<unsigned char>(t.out[b][3]);
  out += meta & kLength;
  return meta;
}

bool formula_start(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// A text and its delimiter at most: each byte three, the quotes, a doubled quote (one byte's
// room: a quote is one byte of UTF-8), the apostrophe, the delimiter, a store's overrun.
std::size_t text_bound(std::string_view t) { return 3 * t.size() + 8; }

// The text's bytes as the table has them; whether one of them calls for quotes.
// Eight bytes that are all Cyrillic letters: each has its high bit, and below it 0x00..0x2F
// or 0x60..0x6F (the high nibble 6). The sums stay within their bytes.
bool all_letters(std::uint64_t w) {
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  if ((w & kHighs) != kHighs) return false;
  const std::uint64_t low = w & ~kHighs;
  const std::uint64_t past_first = (low + kOnes * 0x50) & kHighs;                    // 0x30 or more
  const std::uint64_t past_second = ((low ^ kOnes * 0x60) + kOnes * 0x70) & kHighs;  // no 6
  return (past_first & past_second) == 0;
}

bool write_bytes(char*& out, const unsigned char* p, const unsigned char* const end,
                 const ByteTable& t) {
  unsigned flags = 0;
  if (t.letters_in_pairs) {
    for (std::uint64_t word; end - p >= 8; p += 8, out += 16) {
      std::memcpy(&word, p, 8);
      if (!all_letters(word)) break;
      for (std::size_t i = 0; i < 8; ++i) std::memcpy(out + 2 * i, t.out[p[i]].data(), 2);
    }
    // Four more, the word filled up with letters (0x80).
    std::uint32_t four;
    if (end - p >= 4 && (std::memcpy(&four, p, 4), all_letters(0x8080808000000000ull | four))) {
      for (std::size_t i = 0; i < 4; ++i) std::memcpy(out + 2 * i, t.out[p[i]].data(), 2);
      p += 4;
      out += 8;
    }
  }
  for (; p < end; ++p) flags |= put(out, t, *p);
  return (flags & kQuotes) != 0;
}

// The first byte of a text's output is a blank.
bool blank(const ByteTable& t, unsigned char b) { return t.out[b][0] == ' '; }

char* write_text(char* const start, std::string_view text, const ByteTable& t) {
  const auto* const p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  char* out = start;
  const bool apostrophe = t.spreadsheet_safe && formula_start(text);
  if (apostrophe) *out++ = '\'';
  // Written as it is first: most texts need no quotes.
  const bool quote =
      write_bytes(out, p, end, t) || (p < end && (blank(t, p[0]) || blank(t, end[-1])));
  if (quote) {
    out = start;
    *out++ = '"';
    if (apostrophe) *out++ = '\'';
    for (const auto* q = p; q < end; ++q) {
      if ((put(out, t, *q) & kDoubled) != 0) *out++ = '"';
    }
    *out++ = '"';
  }
  *out++ = t.delimiter;
  return out;
}

char* write_number(char* out, std::int16_t v, char after) {
  out = write_decimal(out, v);
  *out++ = after;
  return out;
}

char* row_end(char* out) {
  // The last field's delimiter becomes the line end.
  out[-1] = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace

namespace {

// The rows of a kind's fields in the order of its field list, each by its type.
template <class View>
RecordText<View> rows_of_fields(const CsvRowForm& form) {
  const auto t = make_table(form);
  return {[](const View& r) {
            std::size_t n = 2;
            for_each_field<View>([&](auto i) {
              if constexpr (kField<View, i>.type == FieldType::kText) {
                n += text_bound(field<i>(r));
              } else {
                n += kNumberBound;
              }
            });
            return n;
          },
          [t](char* out, const View& r) {
            for_each_field<View>([&](auto i) {
              if constexpr (kField<View, i>.type == FieldType::kText) {
                out = write_text(out, field<i>(r), *t);
              } else {
                out = write_number(out, field<i>(r), t->delimiter);
              }
            });
            return row_end(out);
          }};
}

}  // namespace

RecordText<ApplicantView> csv_rows(const CsvRowForm& form, const ApplicantBase&) {
  return rows_of_fields<ApplicantView>(form);
}

RecordText<StudentView> csv_rows(const CsvRowForm& form, const StudentBase&) {
  return rows_of_fields<StudentView>(form);
}

}  // namespace applicants::cli
