#include "cli/csv_records.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "base/record_format.hpp"
#include "cli/tool_input.hpp"
#include "terminal/cp866.hpp"

namespace applicants::cli {
namespace {

// At most this much of a field is quoted back in a message.
constexpr std::size_t kShownField = 24;

// The record kind a view reads: the same fields, held in strings.
template <class View>
using RecordOf =
    std::conditional_t<std::is_same_v<View, ApplicantView>, ApplicantRecord, StudentRecord>;

bool formula_start(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void append_text(std::string& out, std::string_view cp866_text, const CsvStyle& style) {
  std::string text = style.form == TextForm::kUtf8 ? cp866::text_to_utf8(cp866_text)
                                                   : cp866::glyphs_to_utf8(cp866_text);
  if (style.spreadsheet_safe && formula_start(cp866_text)) text.insert(0, 1, '\'');
  const char specials[] = {style.delimiter, '"', '\n', '\r', '\0'};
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

// One row, its fields in the order of the kind's field list.
template <class Record>
void append_row(std::string& out, const Record& r, const CsvStyle& style) {
  for_each_field<Record>([&](auto i) {
    if constexpr (i.value > 0) out += style.delimiter;
    if constexpr (kField<Record, i>.type == FieldType::kText) {
      append_text(out, field<i>(r), style);
    } else {
      out += std::to_string(field<i>(r));
    }
  });
  out += "\r\n";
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

std::string_view kind_name(DataKind kind) {
  return kind == DataKind::kApplicants ? "applicants" : "students";
}

// A header name as it is compared: blanks around it dropped, Latin letters in lower case.
std::string column_key(std::string_view name) {
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Where each column of the kind stands in a row, told by the header.
struct ColumnMap {
  DataKind kind = DataKind::kApplicants;
  std::vector<std::size_t> position;  // by column, in csv_columns() order
  std::size_t width = 0;              // the header's fields
};

std::optional<std::size_t> column_of(DataKind kind, std::string_view key) {
  const auto columns = csv_columns(kind);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == key) return c;
  }
  return std::nullopt;
}

// The kind whose columns the header names most (only the students have "total", only the
// applicants "sex" and the marks); between equals that name any, the one it lacks fewer
// columns of; else the applicants.
DataKind kind_named(const std::vector<std::string>& keys) {
  std::size_t named[2] = {0, 0};
  for (const DataKind kind : {DataKind::kApplicants, DataKind::kStudents}) {
    for (const auto& key : keys) named[static_cast<int>(kind)] += column_of(kind, key) ? 1 : 0;
  }
  const std::size_t lacking[2] = {csv_columns(DataKind::kApplicants).size() - named[0],
                                  csv_columns(DataKind::kStudents).size() - named[1]};
  const bool students =
      named[1] > named[0] || (named[1] == named[0] && named[0] > 0 && lacking[1] < lacking[0]);
  return students ? DataKind::kStudents : DataKind::kApplicants;
}

std::optional<CsvError> map_header(const std::vector<CsvField>& header,
                                   const CsvImportOptions& options, ColumnMap& map) {
  std::vector<std::string> keys;
  keys.reserve(header.size());
  for (const auto& field : header) keys.push_back(column_key(field.text));
  map.kind = kind_named(keys);
  const auto columns = csv_columns(map.kind);
  map.width = header.size();
  map.position.assign(columns.size(), header.size());
  std::optional<std::size_t> unknown;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const auto column = column_of(map.kind, keys[i]);
    if (!column) {
      if (!unknown) unknown = i;
    } else if (map.position[*column] != header.size()) {
      return CsvError{header[i].at, "column '" + std::string(columns[*column]) + "' named twice"};
    } else {
      map.position[*column] = i;
    }
  }
  // A missing column first: a misspelt name is both, and the missing one says more.
  const std::string kind_header =
      " the " + std::string(kind_name(map.kind)) + " header " + joined(columns);
  const auto missing = std::find(map.position.begin(), map.position.end(), header.size());
  if (missing != map.position.end()) {
    const std::string column(columns[static_cast<std::size_t>(missing - map.position.begin())]);
    return CsvError{header.front().at, "no column '" + column + "' of" + kind_header};
  }
  if (unknown && !options.ignore_unknown_columns) {
    return CsvError{header[*unknown].at, "unknown column '" + shown(header[*unknown].text) +
                                             "', not one of" + kind_header +
                                             " (--ignore-unknown-columns skips it)"};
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

// Reads the row's fields in column order, numbers and texts alike, each from where the
// header put its column.
class RowFields {
 public:
  RowFields(const std::vector<CsvField>& row, const ColumnMap& map)
      : row_(row), columns_(csv_columns(map.kind)), position_(map.position) {}
  void number(std::int16_t& out) {
    if (!error_) error_ = read_number(field(), columns_[next_], out);
    ++next_;
  }
  void text(std::string_view& out) {
    const CsvField& f = field();
    out = f.text;
    ++next_;
    questioned_ += questioned(f.text) ? 1 : 0;
  }
  std::optional<CsvError>& error() { return error_; }
  std::size_t questioned_texts() const { return questioned_; }

 private:
  const CsvField& field() const { return row_[position_[next_]]; }
  // A '?' at the start of a word or after another '?' stands where a letter was.
  static bool questioned(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '?') continue;
      if (i == 0 || text[i - 1] == ' ' || text[i - 1] == '?') return true;
    }
    return false;
  }

  const std::vector<CsvField>& row_;
  std::span<const std::string_view> columns_;
  const std::vector<std::size_t>& position_;
  std::size_t next_ = 0;
  std::size_t questioned_ = 0;
  std::optional<CsvError> error_;
};

template <class Record>
void fill(RowFields& f, Record& r) {
  for_each_field<Record>([&](auto i) {
    if constexpr (kField<Record, i>.type == FieldType::kText) {
      f.text(field<i>(r));
    } else {
      f.number(field<i>(r));
    }
  });
}

bool blank(const std::vector<CsvField>& row) {
  return std::all_of(row.begin(), row.end(), [](const CsvField& f) { return f.text.empty(); });
}

// The input in a window over its blocks: the reader sees at least a row's worth past where
// it stands, or the end of the input.
class CsvWindow {
 public:
  explicit CsvWindow(ByteSource& source) : source_(source) {}

  // Keeps the bytes from `from` on and reads until a row's worth follows them or the input
  // ends. False when a read failed.
  bool fill(std::size_t from, std::size_t row_bound) {
    // The bytes before are dropped only once they are the larger part: moving the rest
    // costs no more than the reading of what was dropped did.
    start_ += from;
    if (start_ >= buffer_.size() - start_) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    const std::size_t want = row_bound + kReadBlock;
    while (!ended_ && buffer_.size() - start_ < want) {
      const std::size_t had = buffer_.size();
      buffer_.resize(had + kReadBlock);
      const ByteSource::Result got = source_.read(buffer_.data() + had, kReadBlock);
      buffer_.resize(had + got.bytes);
      if (got.error != 0) {
        error_ = got.error;
        ended_ = true;
        return false;
      }
      ended_ = got.bytes == 0;
    }
    return true;
  }
  bool ended() const { return ended_; }
  int error() const { return error_; }
  std::string_view bytes() const { return std::string_view(buffer_).substr(start_); }

 private:
  ByteSource& source_;
  std::string buffer_;
  std::size_t start_ = 0;  // where bytes() begin in the buffer
  bool ended_ = false;
  int error_ = 0;
};

class CsvImport {
 public:
  CsvImport(ByteSource& source, CsvImportSummary& summary, const CsvImportOptions& options)
      : window_(source),
        summary_(summary),
        options_(options),
        reader_(std::string_view(), ',', kMaxFileLine) {}

  std::optional<CsvError> run(Bases& out) {
    if (!window_.fill(0, reader_.row_bound())) return read_failure();
    reader_ = CsvReader(window_.bytes(), detect_delimiter(window_.bytes()), kMaxFileLine);
    const CsvReader::Status status = next();
    if (status == CsvReader::Status::kError) return failure();
    if (status == CsvReader::Status::kEnd) {
      return CsvError{{}, "an empty file: expected a header row"};
    }
    if (auto bad = map_header(row_, options_, map_)) return bad;
    summary_.kind = map_.kind;
    if (map_.kind == DataKind::kApplicants) return rows(out.applicants);
    return rows(out.students);
  }

 private:
  CsvReader::Status next() {
    if (!window_.ended() && window_.bytes().size() - reader_.offset() < reader_.row_bound()) {
      if (!window_.fill(reader_.offset(), reader_.row_bound())) return CsvReader::Status::kError;
      reader_.rebase(window_.bytes());
    }
    return reader_.next(row_);
  }

  std::optional<CsvError> read_failure() const {
    return CsvError{reader_.row_end(), std::strerror(window_.error()), window_.error()};
  }
  std::optional<CsvError> failure() const {
    if (window_.error() != 0) return read_failure();
    return reader_.error();
  }

  // Each record is taken as a view of the row's fields, which the base packs straight from
  // where the reader left them: no text is copied on the way.
  template <class Record>
  std::optional<CsvError> rows(Base<Record>& base) {
    typename Base<Record>::View record;
    std::optional<CsvPosition> blank_line;
    for (;;) {
      const CsvReader::Status status = next();
      if (status == CsvReader::Status::kEnd) return std::nullopt;
      if (status == CsvReader::Status::kError) return failure();
      // Blank lines are skipped at the end only: before a record, one is a row short of
      // fields.
      if (blank(row_)) {
        if (!blank_line) blank_line = row_.front().at;
        continue;
      }
      if (blank_line) return too_few(*blank_line, 1);
      if (row_.size() != map_.width) {
        if (row_.size() < map_.width) return too_few(reader_.row_end(), row_.size());
        return CsvError{row_[map_.width].at, "too many fields: the row has " +
                                                 std::to_string(row_.size()) + ", the header " +
                                                 std::to_string(map_.width)};
      }
      RowFields fields(row_, map_);
      fill(fields, record);
      if (fields.error()) return fields.error();
      if (auto too_long = line_too_long(record)) return too_long;
      base_append(base, record);
      ++summary_.records;
      if (fields.questioned_texts() > 0) {
        summary_.questioned_texts += fields.questioned_texts();
        summary_.questioned_lines.push_back(row_.front().at.line);
      }
    }
  }

  // The program could not load a line longer than its line buffer.
  template <class View>
  std::optional<CsvError> line_too_long(const View& view) const {
    if (record_line_bound(view) <= kMaxFileLine) return std::nullopt;
    RecordOf<View> record;
    copy_to(view, record);
    const std::size_t length = format_record_line(record).size();
    if (length <= kMaxFileLine) return std::nullopt;
    return CsvError{row_.front().at, "the record would be a data file line of " +
                                         std::to_string(length) + " bytes, longer than " +
                                         std::to_string(kMaxFileLine)};
  }

  CsvError too_few(CsvPosition at, std::size_t fields) const {
    return CsvError{at, "too few fields: the row has " + std::to_string(fields) + ", the header " +
                            std::to_string(map_.width)};
  }

  CsvWindow window_;
  CsvImportSummary& summary_;
  const CsvImportOptions& options_;
  CsvReader reader_;
  std::vector<CsvField> row_;
  ColumnMap map_;
};

}  // namespace

std::span<const std::string_view> csv_columns(DataKind kind) {
  if (kind == DataKind::kApplicants) return kApplicantColumns;
  return kStudentColumns;
}

void append_csv_header(std::string& out, DataKind kind, char delimiter) {
  const auto columns = csv_columns(kind);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += delimiter;
    out += columns[i];
  }
  out += "\r\n";
}

void append_csv_row(std::string& out, const ApplicantRecord& r, const CsvStyle& style) {
  append_row(out, r, style);
}

void append_csv_row(std::string& out, const StudentRecord& r, const CsvStyle& style) {
  append_row(out, r, style);
}

std::optional<CsvError> import_csv(ByteSource& input, Bases& out, CsvImportSummary& summary,
                                   const CsvImportOptions& options) {
  return CsvImport(input, summary, options).run(out);
}

std::optional<CsvError> import_csv(std::string_view input, Bases& out, DataKind& kind) {
  TextSource source(input);
  CsvImportSummary summary;
  auto error = import_csv(source, out, summary);
  kind = summary.kind;
  return error;
}

}  // namespace applicants::cli
