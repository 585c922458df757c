#pragma once
// Reading CSV as spreadsheets write it (RFC 4180): fields separated by one delimiter byte,
// rows ended by CR LF or LF, a field in double quotes may hold the delimiter, line breaks
// and doubled quotes. The input is UTF-8 (a BOM at its start is skipped) and every field
// comes out in CP866, the character set of the records, so whatever cannot become a text
// of a record is refused where it stands: invalid UTF-8, a character CP866 lacks, a NUL,
// a CR that does not end a line.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace applicants::cli {

// A place in the input: the 1-based physical line and the 1-based character (not byte) in
// it; the BOM takes no column.
struct CsvPosition {
  std::size_t line = 1;
  std::size_t column = 1;
  friend bool operator==(const CsvPosition&, const CsvPosition&) = default;
};

struct CsvField {
  std::string text;  // CP866; a line break inside a quoted field is one LF
  CsvPosition at;    // where the field starts (its opening quote, when quoted)
};

struct CsvError {
  CsvPosition at;
  std::string reason;         // English, one line
  int os_error = 0;           // a read of the input failed: its errno value
  bool invalid_utf8 = false;  // the input is no UTF-8 there
};

// The delimiter a file uses, told by its first line: the first ',' or ';' in it; ',' when
// there is neither.
char detect_delimiter(std::string_view input);

// The rows most files hold, read at the speed of their bytes: fields of ASCII characters
// that stand for themselves and of the two-byte characters of CP866's upper half, in
// double quotes or not, with no line break. Whatever else a row holds is left to
// CsvReader, which reads it to the same texts.
class PlainRows {
 public:
  PlainRows(char delimiter, std::size_t max_field);

  // Reads the row at `at` when it is plain: exactly `fields` fields, each at most max_field
  // bytes, the last ended by LF or CR LF. Writes the fields' texts one after the other at
  // `out` and the end of each in it to `ends`; returns where the row's line end starts, or
  // nullptr when the row is not plain. `at` is within a string whose NUL ends it.
  // REQUIRES: `out` has room for the row's bytes.
  const char* read(const char* at, std::size_t fields, char* out, std::size_t* ends) const;

 private:
  char delimiter_;
  std::size_t max_field_;
  std::array<bool, 256> plain_{};
  std::array<bool, 256> quoted_{};  // the same in double quotes
};

class CsvReader {
 public:
  enum class Status { kRow, kEnd, kError };

  // Reads `input`, which must outlive the reader. A field longer than `max_field` bytes (in
  // CP866) is an error, and so is a row of more than `max_fields` fields: a row the reader
  // takes is never longer than row_bound() bytes of input. `whole_input` false: `input`
  // starts at a row of a longer input, which has no BOM there to skip.
  CsvReader(std::string_view input, char delimiter, std::size_t max_field,
            std::size_t max_fields = kManyFields, bool whole_input = true);

  static constexpr std::size_t kManyFields = 64;

  // The most input bytes one row can take before it is read or refused: every CP866 byte of
  // a text is at most three bytes of UTF-8, a doubled quote or a CR LF two.
  std::size_t row_bound() const { return (max_fields_ + 1) * (3 * (max_field_ + 1) + 3) + 2; }

  // How much of the input has been read, in bytes: where the next row starts.
  std::size_t offset() const { return pos_; }
  // Goes on in `input`, which continues the old input from offset() on, for reading input
  // that arrives in blocks. The reader takes the end of the input it holds for the end of
  // the whole input, so hand it at least row_bound() bytes after offset() where there are
  // more to come.
  void rebase(std::string_view input) {
    input_ = input;
    pos_ = 0;
  }

  // The next row into `row` (its fields' storage is reused). kEnd once the input is used
  // up: a line end at the very end of the input ends the last row and starts none; an empty
  // input has no row. After kError every further call returns kError.
  Status next(std::vector<CsvField>& row);

  // Why the last call returned kError.
  const CsvError& error() const { return error_; }
  // Where the line end of the last row read stands (the end of the input when it had none).
  CsvPosition row_end() const { return row_end_; }

 private:
  enum class FieldEnd { kDelimiter, kRowEnd, kError };
  FieldEnd read_quoted(CsvField& field);
  FieldEnd read_plain(CsvField& field);
  FieldEnd after_field();
  // At the end of the input, a delimiter or a line end: steps over it and says which;
  // nullopt at any other character.
  std::optional<FieldEnd> field_end();
  bool take_char(std::string& text);
  bool take_run(CsvField& field);
  bool fits(const CsvField& field) { return field.text.size() <= max_field_ || too_long(field); }
  bool too_long(const CsvField& field);
  bool take_line_end(bool quoted, std::string* text);
  bool fail(CsvPosition at, std::string reason);

  std::string_view input_;
  char delimiter_;
  std::size_t max_field_;
  std::size_t max_fields_;
  std::size_t pos_ = 0;
  CsvPosition here_;
  CsvPosition row_end_;
  CsvError error_;
  bool failed_ = false;
  std::array<bool, 256> plain_{};  // the bytes that stand for themselves in a text
};

}  // namespace applicants::cli
