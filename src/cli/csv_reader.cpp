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

CsvReader::FieldEnd CsvReader::read_plain(CsvField& field) {
  for (;;) {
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

bool CsvReader::fits(const CsvField& field) {
  if (field.text.size() <= max_field_) return true;
  return fail(field.at, "a field longer than " + std::to_string(max_field_) + " bytes");
}

}  // namespace applicants::cli
