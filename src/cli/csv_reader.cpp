#include "cli/csv_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "terminal/cp866.hpp"
#include "terminal/utf8.hpp"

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

std::string hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

}  // namespace

char detect_delimiter(std::string_view input) {
  if (input.starts_with(kBom)) input.remove_prefix(kBom.size());
  const auto stop = input.find_first_of(",;\r\n");
  return stop != std::string_view::npos && input[stop] == ';' ? ';' : ',';
}

CsvReader::CsvReader(std::string_view input, char delimiter, std::size_t max_field,
                     std::size_t max_fields)
    : input_(input), delimiter_(delimiter), max_field_(max_field), max_fields_(max_fields) {
  if (input_.starts_with(kBom)) pos_ = kBom.size();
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
      fail(here_, "a row of more than " + std::to_string(max_fields_) + " fields");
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

// The bytes a field's text takes as they are, in runs: ASCII but for NUL, CR, LF, the
// delimiter and the double quote. Anything else is looked at one character at a time.
std::size_t CsvReader::plain_run(std::size_t from) const {
  std::size_t end = from;
  while (end < input_.size() && plain_[static_cast<unsigned char>(input_[end])]) ++end;
  return end - from;
}

bool CsvReader::take_run(CsvField& field) {
  for (;;) {
    const std::size_t n = plain_run(pos_);
    field.text.append(input_.data() + pos_, n);
    pos_ += n;
    here_.column += n;
    // Characters beyond ASCII, one after the other, as in a Cyrillic word; the two-byte
    // ones of the upper half decoded here.
    bool upper = false;
    while (pos_ < input_.size() && static_cast<unsigned char>(input_[pos_]) >= 0x80) {
      const auto b0 = static_cast<unsigned char>(input_[pos_]);
      const auto b1 = pos_ + 1 < input_.size() ? static_cast<unsigned char>(input_[pos_ + 1]) : 0;
      std::uint8_t byte = 0;
      if (b0 >= 0xC2 && b0 <= 0xDF && (b1 & 0xC0) == 0x80) {
        byte = kTwoByteChars[(b0 & 0x1F) << 6 | (b1 & 0x3F)];
      }
      if (byte != 0) {
        field.text += static_cast<char>(byte);
        pos_ += 2;
        ++here_.column;
      } else if (!take_char(field.text)) {
        return false;
      }
      if (!fits(field)) return false;
      upper = true;
    }
    if (!fits(field)) return false;
    if (!upper) return true;
  }
}

CsvReader::FieldEnd CsvReader::read_plain(CsvField& field) {
  for (;;) {
    if (!take_run(field)) return FieldEnd::kError;
    if (const auto end = field_end()) return *end;
    if (input_[pos_] == '"') {
      fail(here_, "a double quote inside a field that does not start with one");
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
      fail(field.at, "the double quote that opens this field is never closed");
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
  fail(here_, std::string("expected '") + delimiter_ +
                  "' or the end of the line after the closing double quote");
  return FieldEnd::kError;
}

bool CsvReader::take_line_end(bool quoted, std::string* text) {
  std::size_t length = 1;
  if (input_[pos_] == '\r') {
    if (pos_ + 1 >= input_.size() || input_[pos_ + 1] != '\n') {
      return fail(here_, quoted ? "a carriage return in a text (a data file cannot hold one)"
                                : "a carriage return that is not followed by a line feed");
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
    return fail(here_,
                "invalid UTF-8 (byte 0x" + hex(static_cast<unsigned char>(input_[pos_]), 2) + ")");
  }
  if (*cp == 0) return fail(here_, "a NUL character (a data file cannot hold one)");
  const auto byte = cp866::from_unicode(*cp);
  if (!byte) return fail(here_, "U+" + hex(*cp, 4) + " is not a character of code page 866");
  text += static_cast<char>(*byte);
  pos_ += length;
  ++here_.column;
  return true;
}

bool CsvReader::too_long(const CsvField& field) {
  return fail(field.at, "a field longer than " + std::to_string(max_field_) + " bytes");
}

}  // namespace applicants::cli
