#include "cli/csv_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/messages.hpp"
#include "text/cp866.hpp"
#include "text/utf8.hpp"

namespace applicants::cli {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The CP866 byte of each two-byte UTF-8 character (U+0080..U+07FF), indexed by its 11 bits;
// 0 where CP866 has none. Cyrillic letters are all such characters.
const std::array<std::uint8_t, 0x800> kTwoByteChars = [] {
  std::array<std::uint8_t, 0x800> t{};
  for (char32_t cp = 0x80; cp < 0x800; ++cp) {
    if (const auto b = cp866::upper_half_byte(cp)) t[cp] = *b;
  }
  return t;
}();

// The same by the two bytes themselves, for the lead bytes 0xC0..0xDF: ((lead - 0xC0) << 8)
// | second byte. 0 where they are not a two-byte character or CP866 lacks it.
const std::array<std::uint8_t, 0x2000> kTwoBytePairs = [] {
  std::array<std::uint8_t, 0x2000> t{};
  for (unsigned lead = 0xC2; lead <= 0xDF; ++lead) {
    for (unsigned second = 0x80; second <= 0xBF; ++second) {
      t[(lead - 0xC0) << 8 | second] = kTwoByteChars[(lead & 0x1F) << 6 | (second & 0x3F)];
    }
  }
  return t;
}();

std::string hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// Copies the field at `p` to `out` in CP866 (its opening quote, if any, already passed: then
// `quoted`), stopping at the byte after it (its delimiter or line end); null for a field the
// plain reading does not take. `plain` says which ASCII bytes stand for themselves.
const unsigned char* copy_field(const unsigned char* p, char*& out, const bool* plain,
                                bool quoted) {
  const std::uint8_t* const two_byte = kTwoBytePairs.data();
  for (;;) {
    const unsigned b0 = *p;
    if (plain[b0]) {
      *out++ = static_cast<char>(b0);
      ++p;
      continue;
    }
    if (quoted && b0 == '"') {
      if (p[1] != '"') return p + 1;
      *out++ = '"';
      p += 2;
      continue;
    }
    // The NUL after the input is no lead byte, nor a second.
    if (b0 - 0xC0 >= 0x20) return quoted ? nullptr : p;
    const std::uint8_t byte = two_byte[(b0 - 0xC0) << 8 | p[1]];
    if (byte == 0) return nullptr;
    *out++ = static_cast<char>(byte);
    p += 2;
  }
}

// Gathers into [out, out_end) from [at, end) the bytes that stand for themselves and the
// two-byte characters of CP866's upper half, stopping before anything else, when the buffer
// is full, or once more than `room` bytes are gathered (then `long_enough`). Returns where it
// stopped in the input.
const unsigned char* gather(const unsigned char* at, const unsigned char* end, char*& out,
                            const char* out_end, std::size_t room, const bool* plain,
                            bool& long_enough) {
  const std::uint8_t* const two_byte = kTwoBytePairs.data();
  const char* const start = out;
  while (out != out_end && at != end) {
    const unsigned b0 = *at;
    if (plain[b0]) {
      *out++ = static_cast<char>(b0);
      ++at;
      continue;
    }
    if (b0 - 0xC0 >= 0x20 || end - at < 2) break;
    const std::uint8_t byte = two_byte[(b0 - 0xC0) << 8 | at[1]];
    if (byte == 0) break;
    *out++ = static_cast<char>(byte);
    at += 2;
    if (static_cast<std::size_t>(out - start) > room) {
      long_enough = true;
      break;
    }
  }
  return at;
}

}  // namespace

char detect_delimiter(std::string_view input) {
  if (input.starts_with(kBom)) input.remove_prefix(kBom.size());
  const auto stop = input.find_first_of(",;\r\n");
  return stop != std::string_view::npos && input[stop] == ';' ? ';' : ',';
}

PlainRows::PlainRows(char delimiter, std::size_t max_field)
    : delimiter_(delimiter), max_field_(max_field) {
  for (int b = 1; b < 0x80; ++b) {
    plain_[b] = b != '\r' && b != '\n' && b != '"' && b != static_cast<unsigned char>(delimiter);
    quoted_[b] = b != '\r' && b != '\n' && b != '"';
  }
}

const char* PlainRows::read(const char* at, std::size_t fields, char* out,
                            std::size_t* ends) const {
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  char* const first = out;
  for (std::size_t f = 0; f < fields; ++f) {
    char* const start = out;
    // In double quotes the delimiter is text too, and a doubled quote one quote.
    const bool quoted = *p == '"';
    p = copy_field(p + (quoted ? 1 : 0), out, quoted ? quoted_.data() : plain_.data(), quoted);
    if (!p || static_cast<std::size_t>(out - start) > max_field_) return nullptr;
    ends[f] = static_cast<std::size_t>(out - first);
    const char c = static_cast<char>(*p);
    if (f + 1 < fields) {
      if (c != delimiter_) return nullptr;
      ++p;
    } else if (c != '\n' && !(c == '\r' && p[1] == '\n')) {
      return nullptr;
    }
  }
  return reinterpret_cast<const char*>(p);
}

CsvReader::CsvReader(std::string_view input, char delimiter, std::size_t max_field,
                     std::size_t max_fields, bool whole_input)
    : input_(input), delimiter_(delimiter), max_field_(max_field), max_fields_(max_fields) {
  if (whole_input && input_.starts_with(kBom)) pos_ = kBom.size();
  for (int b = 1; b < 0x80; ++b) {
    plain_[b] = b != '\r' && b != '\n' && b != '"' && b != static_cast<unsigned char>(delimiter);
  }
}

bool CsvReader::fail(CsvPosition at, std::string reason) {
  failed_ = true;
  error_ = {at, std::move(reason)};
  return false;
}

CsvReader::Status CsvReader::next(std::vector<CsvField>& row) {
  if (failed_) return Status::kError;
  if (pos_ >= input_.size()) return Status::kEnd;
  std::size_t count = 0;
  for (;;) {
    if (count == max_fields_) {
      fail(here_, worded(_("a row of more than {0} fields"), {std::to_string(max_fields_)}));
      return Status::kError;
    }
    if (row.size() <= count) row.emplace_back();
    CsvField& field = row[count++];
    field.text.clear();
    field.at = here_;
    // A delimiter at the very end of the input still opens one more, empty, field.
    const bool quoted = pos_ < input_.size() && input_[pos_] == '"';
    const FieldEnd end = quoted ? read_quoted(field) : read_plain(field);
    if (end == FieldEnd::kError) return Status::kError;
    if (end == FieldEnd::kRowEnd) {
      row.resize(count);
      return Status::kRow;
    }
  }
}

std::optional<CsvReader::FieldEnd> CsvReader::field_end() {
  if (pos_ >= input_.size()) {
    row_end_ = here_;
    return FieldEnd::kRowEnd;
  }
  const char c = input_[pos_];
  if (c == delimiter_) {
    ++pos_, ++here_.column;
    return FieldEnd::kDelimiter;
  }
  if (c == '\n' || c == '\r') {
    row_end_ = here_;
    return take_line_end(false, nullptr) ? FieldEnd::kRowEnd : FieldEnd::kError;
  }
  return std::nullopt;
}

// The bytes a field's text takes as they are (ASCII but for NUL, CR, LF, the delimiter and
// the double quote) and the two-byte characters of CP866's upper half, as in a Cyrillic
// word, are gathered a few dozen at a time and appended together: each is one character
// and one byte of the text. Anything else is looked at one character at a time. The length
// is looked at after each character beyond ASCII and at the end, as a field grows.
bool CsvReader::take_run(CsvField& field) {
  const auto* const input = reinterpret_cast<const unsigned char*>(input_.data());
  const unsigned char* const end = input + input_.size();
  for (;;) {
    char gathered[128];
    char* out = gathered;
    // The bytes that still fit the field: a character beyond ASCII past them is refused.
    const std::size_t held = field.text.size();
    const std::size_t room = held <= max_field_ ? max_field_ - held : 0;
    bool long_enough = false;
    const unsigned char* const at = gather(input + pos_, end, out, gathered + sizeof gathered, room,
                                           plain_.data(), long_enough);
    const auto n = static_cast<std::size_t>(out - gathered);
    field.text.append(gathered, n);
    pos_ = static_cast<std::size_t>(at - input);
    here_.column += n;
    if (long_enough) return too_long(field);
    if (n == sizeof gathered) continue;
    if (at == end || *at < 0x80) return fits(field);
    if (!take_char(field.text) || !fits(field)) return false;
  }
}

CsvReader::FieldEnd CsvReader::read_plain(CsvField& field) {
  for (;;) {
    if (!take_run(field)) return FieldEnd::kError;
    if (const auto end = field_end()) return *end;
    if (input_[pos_] == '"') {
      fail(here_, _("a double quote inside a field that does not start with one"));
      return FieldEnd::kError;
    }
    if (!take_char(field.text) || !fits(field)) return FieldEnd::kError;
  }
}

CsvReader::FieldEnd CsvReader::read_quoted(CsvField& field) {
  ++pos_, ++here_.column;
  for (;;) {
    if (!take_run(field)) return FieldEnd::kError;
    if (pos_ >= input_.size()) {
      fail(field.at, _("the double quote that opens this field is never closed"));
      return FieldEnd::kError;
    }
    const char c = input_[pos_];
    bool taken;
    if (c == '"') {
      if (pos_ + 1 >= input_.size() || input_[pos_ + 1] != '"') {
        ++pos_, ++here_.column;
        return after_field();
      }
      pos_ += 2, here_.column += 2;
      field.text += '"';
      taken = true;
    } else if (c == '\n' || c == '\r') {
      taken = take_line_end(true, &field.text);
    } else if (c == delimiter_) {
      // Inside quotes the delimiter is text.
      field.text += c;
      ++pos_, ++here_.column;
      taken = true;
    } else {
      taken = take_char(field.text);
    }
    if (!taken || !fits(field)) return FieldEnd::kError;
  }
}

CsvReader::FieldEnd CsvReader::after_field() {
  if (const auto end = field_end()) return *end;
  fail(here_, worded(_("expected '{0}' or the end of the line after the closing double quote"),
                     {std::string_view(&delimiter_, 1)}));
  return FieldEnd::kError;
}

bool CsvReader::take_line_end(bool quoted, std::string* text) {
  std::size_t length = 1;
  if (input_[pos_] == '\r') {
    if (pos_ + 1 >= input_.size() || input_[pos_ + 1] != '\n') {
      return fail(here_, quoted ? _("a carriage return in a text (a data file cannot hold one)")
                                : _("a carriage return that is not followed by a line feed"));
    }
    length = 2;
  }
  pos_ += length;
  ++here_.line;
  here_.column = 1;
  if (text) *text += '\n';
  return true;
}

bool CsvReader::take_char(std::string& text) {
  // The two- and three-byte forms that CP866's letters and signs take, decoded here; the
  // rest, and every fault, by the full decoder.
  const auto* const p = reinterpret_cast<const unsigned char*>(input_.data() + pos_);
  const std::size_t left = input_.size() - pos_;
  char32_t quick = 0;
  std::size_t quick_size = 0;
  if (left >= 2 && p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80) {
    quick = static_cast<char32_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
    quick_size = 2;
  } else if (left >= 3 && p[0] >= 0xE1 && p[0] <= 0xEC && (p[1] & 0xC0) == 0x80 &&
             (p[2] & 0xC0) == 0x80) {
    quick = static_cast<char32_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    quick_size = 3;
  }
  if (quick_size != 0) {
    if (const auto byte = cp866::upper_half_byte(quick)) {
      text += static_cast<char>(*byte);
      pos_ += quick_size;
      ++here_.column;
      return true;
    }
  }
  const Utf8Char c = first_utf8_char(input_.substr(pos_));
  const std::optional<char32_t> cp =
      c.status == Utf8Char::kOk ? std::optional<char32_t>(c.cp) : std::nullopt;
  const std::size_t length = c.size;
  if (!cp) {
    fail(here_, worded(_("invalid UTF-8 (byte 0x{0})"),
                       {hex(static_cast<unsigned char>(input_[pos_]), 2)}));
    error_.invalid_utf8 = true;
    return false;
  }
  if (*cp == 0) return fail(here_, _("a NUL character (a data file cannot hold one)"));
  const auto byte = cp866::from_unicode(*cp);
  if (!byte)
    return fail(here_, worded(_("U+{0} is not a character of code page 866"), {hex(*cp, 4)}));
  text += static_cast<char>(*byte);
  pos_ += length;
  ++here_.column;
  return true;
}

bool CsvReader::too_long(const CsvField& field) {
  return fail(field.at, worded(_("a field longer than {0} bytes"), {std::to_string(max_field_)}));
}

}  // namespace applicants::cli
