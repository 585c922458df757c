#include "cli/csv_records.hpp"

#include <cstdint>
#include <span>
#include <vector>

#include "base/record_format.hpp"
#include "terminal/cp866.hpp"

namespace applicants::cli {
namespace {

// At most this much of a field is quoted back in a message.
constexpr std::size_t kShownField = 24;

void append_text(std::string& out, std::string_view cp866_text, char delimiter, TextForm form) {
  const std::string text =
      form == TextForm::kUtf8 ? cp866::text_to_utf8(cp866_text) : cp866::glyphs_to_utf8(cp866_text);
  const char specials[] = {delimiter, '"', '\n', '\r', '\0'};
  const bool quote = text.find_first_of(specials) != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_number(std::string& out, std::int16_t value, char delimiter) {
  out += std::to_string(value);
  out += delimiter;
}

void append_name(std::string& out, const FullName& name, char delimiter, TextForm form) {
  for (const std::string* text : {&name.surname, &name.first_name, &name.patronymic}) {
    append_text(out, *text, delimiter, form);
    out += delimiter;
  }
}

std::string joined(std::span<const std::string_view> columns) {
  std::string out;
  for (const auto column : columns) {
    if (!out.empty()) out += ',';
    out += column;
  }
  return out;
}

// A field's text for a message: its glyphs (never a control code), cut short.
std::string shown(std::string_view cp866_text) {
  std::string out = cp866::glyphs_to_utf8(cp866_text.substr(0, kShownField));
  if (cp866_text.size() > kShownField) out += "...";
  return out;
}

std::optional<CsvError> check_header(const std::vector<CsvField>& header, DataKind& kind) {
  std::span<const std::string_view> expected;
  if (header.size() == std::size(kApplicantColumns)) {
    kind = DataKind::kApplicants;
    expected = kApplicantColumns;
  } else if (header.size() == std::size(kStudentColumns)) {
    kind = DataKind::kStudents;
    expected = kStudentColumns;
  } else {
    return CsvError{{},
                    "unknown header: expected " + joined(kApplicantColumns) + " (applicants) or " +
                        joined(kStudentColumns) + " (students)"};
  }
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i].text == expected[i]) continue;
    return CsvError{header[i].at, "header column '" + shown(header[i].text) + "' where the " +
                                      (kind == DataKind::kApplicants ? "applicants" : "students") +
                                      " header has '" + std::string(expected[i]) + "'"};
  }
  return std::nullopt;
}

// An integer field: an optional "-" and decimal digits, nothing else, within 16 bits.
std::optional<CsvError> read_number(const CsvField& field, std::string_view column,
                                    std::int16_t& out) {
  std::string_view digits = field.text;
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);
  long value = 0;
  bool is_number = !digits.empty();
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      is_number = false;
      break;
    }
    if (value <= 32768) value = value * 10 + (c - '0');
  }
  if (!is_number) {
    return CsvError{field.at, "expected an integer in -32768..32767 for " + std::string(column) +
                                  ", not '" + shown(field.text) + "'"};
  }
  if (negative) value = -value;
  if (value < -32768 || value > 32767) {
    return CsvError{field.at,
                    std::string(column) + " " + shown(field.text) + " is outside -32768..32767"};
  }
  out = static_cast<std::int16_t>(value);
  return std::nullopt;
}

// Reads the row's fields in column order, numbers and texts alike.
class RowFields {
 public:
  RowFields(const std::vector<CsvField>& row, std::span<const std::string_view> columns)
      : row_(row), columns_(columns) {}
  void number(std::int16_t& out) {
    if (!error_) error_ = read_number(row_[next_], columns_[next_], out);
    ++next_;
  }
  void text(std::string& out) { out = row_[next_++].text; }
  void name(FullName& out) {
    text(out.surname);
    text(out.first_name);
    text(out.patronymic);
  }
  std::optional<CsvError>& error() { return error_; }

 private:
  const std::vector<CsvField>& row_;
  std::span<const std::string_view> columns_;
  std::size_t next_ = 0;
  std::optional<CsvError> error_;
};

void fill(RowFields& f, ApplicantRecord& r) {
  f.number(r.number);
  f.name(r.full_name);
  f.text(r.sex);
  f.number(r.sheet_number);
  f.number(r.marks.mark1);
  f.number(r.marks.mark2);
  f.number(r.marks.mark3);
}

void fill(RowFields& f, StudentRecord& r) {
  f.number(r.number);
  f.name(r.full_name);
  f.number(r.sheet_number);
  f.number(r.total);
}

template <class Record>
std::optional<CsvError> import_rows(CsvReader& reader, std::vector<CsvField>& row,
                                    std::span<const std::string_view> columns, Base<Record>& base) {
  Record record;
  for (;;) {
    const CsvReader::Status status = reader.next(row);
    if (status == CsvReader::Status::kEnd) return std::nullopt;
    if (status == CsvReader::Status::kError) return reader.error();
    if (row.size() != columns.size()) {
      const bool few = row.size() < columns.size();
      return CsvError{few ? reader.row_end() : row[columns.size()].at,
                      std::string(few ? "too few" : "too many") + " fields: the row has " +
                          std::to_string(row.size()) + ", the header " +
                          std::to_string(columns.size())};
    }
    RowFields fields(row, columns);
    fill(fields, record);
    if (fields.error()) return fields.error();
    // The program could not load a line longer than its line buffer.
    if (record_line_bound(record) > kMaxFileLine) {
      const std::size_t length = format_record_line(record).size();
      if (length > kMaxFileLine) {
        return CsvError{row.front().at, "the record would be a data file line of " +
                                            std::to_string(length) + " bytes, longer than " +
                                            std::to_string(kMaxFileLine)};
      }
    }
    base_append(base, record);
  }
}

}  // namespace

void append_csv_header(std::string& out, DataKind kind, char delimiter) {
  const std::span<const std::string_view> columns =
      kind == DataKind::kApplicants ? std::span<const std::string_view>(kApplicantColumns)
                                    : std::span<const std::string_view>(kStudentColumns);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += delimiter;
    out += columns[i];
  }
  out += "\r\n";
}

void append_csv_row(std::string& out, const ApplicantRecord& r, char delimiter, TextForm form) {
  append_number(out, r.number, delimiter);
  append_name(out, r.full_name, delimiter, form);
  append_text(out, r.sex, delimiter, form);
  out += delimiter;
  append_number(out, r.sheet_number, delimiter);
  append_number(out, r.marks.mark1, delimiter);
  append_number(out, r.marks.mark2, delimiter);
  out += std::to_string(r.marks.mark3);
  out += "\r\n";
}

void append_csv_row(std::string& out, const StudentRecord& r, char delimiter, TextForm form) {
  append_number(out, r.number, delimiter);
  append_name(out, r.full_name, delimiter, form);
  append_number(out, r.sheet_number, delimiter);
  out += std::to_string(r.total);
  out += "\r\n";
}

std::optional<CsvError> import_csv(std::string_view input, Bases& out, DataKind& kind) {
  CsvReader reader(input, detect_delimiter(input), kMaxFileLine);
  std::vector<CsvField> row;
  const CsvReader::Status status = reader.next(row);
  if (status == CsvReader::Status::kError) return reader.error();
  if (status == CsvReader::Status::kEnd) {
    return CsvError{{}, "an empty file: expected a header row"};
  }
  if (auto bad = check_header(row, kind)) return bad;
  if (kind == DataKind::kApplicants) {
    return import_rows(reader, row, kApplicantColumns, out.applicants);
  }
  return import_rows(reader, row, kStudentColumns, out.students);
}

}  // namespace applicants::cli
