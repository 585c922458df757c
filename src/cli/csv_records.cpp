#include "cli/csv_records.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "base/messages.hpp"
#include "base/parallel.hpp"
#include "base/record_format.hpp"
#include "cli/status_words.hpp"
#include "cli/tool_input.hpp"
#include "text/cp866.hpp"
#include "text/csv_field.hpp"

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
  csv::append_field(out, text, style.delimiter);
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
      return CsvError{header[i].at, worded(_("column '{0}' named twice"), {columns[*column]})};
    } else {
      map.position[*column] = i;
    }
  }
  // A missing column first: a misspelt name is both, and the missing one says more.
  const std::string kind_header =
      worded(map.kind == DataKind::kApplicants ? _("the applicants header {0}")
                                               : _("the students header {0}"),
             {joined(columns)});
  const auto missing = std::find(map.position.begin(), map.position.end(), header.size());
  if (missing != map.position.end()) {
    const std::string column(columns[static_cast<std::size_t>(missing - map.position.begin())]);
    return CsvError{header.front().at, worded(_("no column '{0}' of {1}"), {column, kind_header})};
  }
  if (unknown && !options.ignore_unknown_columns) {
    return CsvError{header[*unknown].at,
                    worded(_("unknown column '{0}', not one of {1} (--ignore-unknown-columns "
                             "skips it)"),
                           {shown(header[*unknown].text), kind_header})};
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
    return CsvError{field.at, worded(_("expected an integer in -32768..32767 for {0}, not '{1}'"),
                                     {column, shown(field.text)})};
  }
  if (negative) value = -value;
  if (value < -32768 || value > 32767) {
    return CsvError{field.at,
                    worded(_("{0} {1} is outside -32768..32767"), {column, shown(field.text)})};
  }
  out = static_cast<std::int16_t>(value);
  return std::nullopt;
}

// A '?' at the start of a word or after another '?' stands where a letter was.
bool questioned_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '?') continue;
    if (i == 0 || text[i - 1] == ' ' || text[i - 1] == '?') return true;
  }
  return false;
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
    questioned_ += questioned_text(f.text) ? 1 : 0;
  }
  std::optional<CsvError>& error() { return error_; }
  std::size_t questioned_texts() const { return questioned_; }

 private:
  const CsvField& field() const { return row_[position_[next_]]; }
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

// The reads the import made of its input, in order: what each delivered, or its errno value.
struct InputRead {
  std::size_t bytes = 0;
  int error = 0;
};

// The input cut into blocks of whole rows, read in order in blocks of kReadBlock. A block
// ends after a line feed outside double quotes, so that the reader of a block starts at a
// row: a double quote the reader takes either opens or closes a quoted field or is one of
// a doubled pair, and any other is a fault the reader reports before the cut it misplaced.
// The feed reads a row's worth and a read further than the end of each block: all the
// reads a reader of the whole input would have made before that end.
class CsvFeed {
 public:
  CsvFeed(ByteSource& source, std::size_t row_bound)
      : source_(source), row_bound_(row_bound), ahead_(row_bound + kReadBlock) {}

  // Reads until `bytes` are held or the input ends or fails.
  void read_until(std::size_t bytes, std::vector<InputRead>& reads) {
    while (!ended_ && size_ - start_ < bytes) {
      room_for(kReadBlock);
      const ByteSource::Result got = source_.read(held_.get() + size_, kReadBlock);
      if (got.error == 0) size_ += got.bytes;
      reads.push_back({got.bytes, got.error});
      ended_ = got.error != 0 || got.bytes == 0;
    }
  }
  std::size_t ahead() const { return ahead_; }
  std::string_view held() const { return {held_.get() + start_, size_ - start_}; }

  // The next block into `data`, with the reads made for it; false once the input is all
  // handed on. `last`: the block holds the rest of what could be read.
  bool next_block(std::string& data, std::size_t& offset, bool& last,
                  std::vector<InputRead>& reads) {
    if (done_) return false;
    read_until(kBlockBytes + ahead_, reads);
    std::size_t n = cut(kBlockBytes);
    bool refused = false;
    if (n == 0 && !(ended_ && held().empty())) {
      // A row longer than a block: its reader stops within a row's worth of its start, and
      // nothing after is read.
      read_until(row_bound_ + ahead_, reads);
      n = cut(row_bound_);
      if (n == 0) {
        n = row_bound_;
        refused = true;
      }
    }
    last = ended_ && n == held().size();
    offset = offset_;
    data.assign(held().substr(0, n));
    take(n);
    done_ = last || refused;
    return true;
  }
  // Where a block of about `bytes` may end: the end of the input, or the last line end
  // outside quotes before it, a row's worth and a read short of the bytes held while more
  // are to come; 0 for none.
  std::size_t cut(std::size_t bytes) const {
    const std::size_t limit = ended_ ? std::min(held().size(), bytes) : held().size() - ahead_;
    return limit == held().size() ? limit : row_cut(held().substr(0, limit));
  }
  // Drops the first n bytes held.
  void take(std::size_t n) {
    start_ += n;
    offset_ += n;
  }

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{512} << 10;

  // Room for `n` more bytes after those held. The bytes before are dropped only once they
  // are the larger part: moving the rest costs no more than the reading of what was
  // dropped did.
  void room_for(std::size_t n) {
    if (start_ > 0 && start_ >= size_ - start_) {
      std::memmove(held_.get(), held_.get() + start_, size_ - start_);
      size_ -= start_;
      start_ = 0;
    }
    if (size_ + n <= capacity_) return;
    const std::size_t capacity = std::max(size_ + n, 2 * capacity_);
    auto fresh = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(fresh.get(), held_.get(), size_);
    held_ = std::move(fresh);
    capacity_ = capacity;
  }

  // The length of `bytes` up to its last line feed outside double quotes; 0 if none.
  static std::size_t row_cut(std::string_view bytes) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* at = begin;
    std::size_t cut = 0;
    for (;;) {
      const auto* quote = static_cast<const char*>(std::memchr(at, '"', end - at));
      const char* const stop = quote ? quote : end;
      if (const auto* lf = static_cast<const char*>(memrchr(at, '\n', stop - at))) {
        cut = static_cast<std::size_t>(lf + 1 - begin);
      }
      if (!quote) return cut;
      const auto* closing = static_cast<const char*>(std::memchr(quote + 1, '"', end - quote - 1));
      if (!closing) return cut;
      at = closing + 1;
    }
  }

  ByteSource& source_;
  std::size_t row_bound_;
  std::size_t ahead_;
  std::unique_ptr<char[]> held_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;    // bytes in held_
  std::size_t start_ = 0;   // where held() begins in held_
  std::size_t offset_ = 0;  // where held() begins in the input
  bool ended_ = false;
  bool done_ = false;
};

// The reads a reader of the whole input would have made, in the window it kept: before each
// row, when less than a row's worth is held past it, reads until a row's worth and a read
// are. Tells before which row the read that failed would have been made.
class ReadReplay {
 public:
  explicit ReadReplay(std::size_t row_bound) : row_bound_(row_bound) {}
  void add(const std::vector<InputRead>& reads) {
    reads_.insert(reads_.end(), reads.begin(), reads.end());
  }
  // Before the row at `offset` of the input: the errno value of a read that fails there, or
  // 0.
  int before_row(std::size_t offset) {
    if (ended_ || held_ - offset >= row_bound_) return 0;
    while (!ended_ && held_ - offset < row_bound_ + kReadBlock && next_ < reads_.size()) {
      const InputRead& read = reads_[next_++];
      if (read.error != 0) {
        ended_ = true;
        return read.error;
      }
      held_ += read.bytes;
      ended_ = read.bytes == 0;
    }
    return 0;
  }

 private:
  std::size_t row_bound_;
  std::vector<InputRead> reads_;
  std::size_t next_ = 0;
  std::size_t held_ = 0;
  bool ended_ = false;
};

// The program could not load a line longer than its line buffer.
template <class View>
std::optional<CsvError> line_too_long(const View& view, CsvPosition at) {
  if (record_line_bound(view) <= kMaxFileLine) return std::nullopt;
  RecordOf<View> record;
  copy_to(view, record);
  const std::size_t length = format_record_line(record).size();
  if (length <= kMaxFileLine) return std::nullopt;
  return CsvError{at,
                  worded(_("the record would be a data file line of {0} bytes, longer than {1}"),
                         {std::to_string(length), std::to_string(kMaxFileLine)})};
}

CsvError too_few(CsvPosition at, std::size_t fields, std::size_t width) {
  return CsvError{at, worded(_("too few fields: the row has {0}, the header {1}"),
                             {std::to_string(fields), std::to_string(width)})};
}

// One block's rows read into records, as the reader of the whole input would read them
// from the block's start on; lines counted from the block's first.
template <class View>
struct ParsedBlock {
  std::string data;  // the block's bytes
  std::size_t offset = 0;
  bool last = false;
  bool none = false;  // the input was all handed on before
  std::vector<InputRead> reads;

  // Where each row, and the end of the input, is asked for, and the records before it.
  struct Step {
    std::size_t offset;
    std::size_t records;
  };
  std::vector<Step> steps;
  std::vector<View> records;
  std::string texts;                         // the records' texts
  std::size_t first_record_step = SIZE_MAX;  // the step of the first row that is not blank
  std::optional<CsvError> error;
  std::optional<CsvPosition> blank_line;
  CsvPosition last_row_end;
  std::size_t lines = 0;
  struct Questioned {
    std::size_t record;
    std::size_t line;
    std::size_t texts;
  };
  std::vector<Questioned> questioned;

  void parse(char delimiter, const ColumnMap& map, const PlainRows& plain,
             std::vector<CsvField>& row) {
    steps.clear();
    records.clear();
    questioned.clear();
    first_record_step = SIZE_MAX;
    error.reset();
    blank_line.reset();
    lines = static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n'));
    // A text is never longer than the bytes it was read from, nor all of them together: the
    // views into the texts stay valid.
    if (texts.size() < data.size()) texts.resize(data.size());
    used_ = 0;
    ends_.resize(map.width);
    std::size_t at = 0;
    std::size_t line = 1;
    last_plain_ = false;
    for (;;) {
      steps.push_back({at, records.size()});
      if (at == data.size()) break;
      if (!blank_line && plain_row(map, plain, at, line)) continue;
      if (!other_row(delimiter, map, row, at, line)) break;
    }
    if (last_plain_) {
      // Each character of a plain row is one byte or a lead byte and one more.
      const auto* const p = reinterpret_cast<const unsigned char*>(data.data());
      const std::size_t chars = static_cast<std::size_t>(std::count_if(
          p + last_start_, p + last_end_, [](unsigned char b) { return (b & 0xC0) != 0x80; }));
      last_row_end = {last_line_, chars + 1};
    }
  }

 private:
  std::size_t used_ = 0;  // of texts
  std::vector<std::size_t> ends_;
  bool last_plain_ = false;
  std::size_t last_start_ = 0;
  std::size_t last_end_ = 0;
  std::size_t last_line_ = 0;

  // An integer as read_number takes it; nullopt for anything it would refuse.
  static std::optional<std::int16_t> plain_number(std::string_view digits) {
    const bool negative = digits.starts_with('-');
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    long value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
  }

  // The row at `at` when PlainRows reads it and it makes a record with no fault; false, with
  // nothing kept, for any other row.
  bool plain_row(const ColumnMap& map, const PlainRows& plain, std::size_t& at, std::size_t& line) {
    char* const out = texts.data() + used_;
    const char* const end = plain.read(data.data() + at, map.width, out, ends_.data());
    if (!end || ends_.back() == 0) return false;
    View record;
    std::size_t column = 0;
    bool good = true;
    std::size_t questioned_texts = 0;
    for_each_field<View>([&](auto i) {
      const std::size_t p = map.position[column++];
      const std::size_t from = p == 0 ? 0 : ends_[p - 1];
      const std::string_view text(out + from, ends_[p] - from);
      if constexpr (kField<View, i>.type == FieldType::kText) {
        field<i>(record) = text;
        questioned_texts += questioned_text(text) ? 1 : 0;
      } else if (good) {
        const auto number = plain_number(text);
        if (number) field<i>(record) = *number;
        good = number.has_value();
      }
    });
    if (!good || record_line_bound(record) > kMaxFileLine) return false;
    if (questioned_texts > 0) questioned.push_back({records.size(), line, questioned_texts});
    if (first_record_step == SIZE_MAX) first_record_step = steps.size() - 1;
    records.push_back(record);
    used_ += ends_.back();
    last_plain_ = true;
    last_start_ = at;
    last_end_ = static_cast<std::size_t>(end - data.data());
    last_line_ = line;
    at = last_end_ + (*end == '\r' ? 2 : 1);
    ++line;
    return true;
  }

  // Any other row, by the reader of rows: false once a fault ends the block.
  bool other_row(char delimiter, const ColumnMap& map, std::vector<CsvField>& row, std::size_t& at,
                 std::size_t& line) {
    const std::string_view rest = std::string_view(data).substr(at);
    CsvReader reader(rest, delimiter, kMaxFileLine, CsvReader::kManyFields, false);
    const auto here = [&](CsvPosition p) {
      p.line += line - 1;
      return p;
    };
    const CsvReader::Status status = reader.next(row);
    if (status != CsvReader::Status::kRow) {
      // Short of the end of the block the reader found a row or a fault.
      error = reader.error();
      error->at = here(error->at);
      return false;
    }
    for (CsvField& f : row) f.at = here(f.at);
    last_plain_ = false;
    last_row_end = here(reader.row_end());
    at += reader.offset();
    line += static_cast<std::size_t>(std::count(
        rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(reader.offset()), '\n'));
    // Blank lines are skipped at the end only: before a record, one is a row short of
    // fields.
    if (blank(row)) {
      if (!blank_line) blank_line = row.front().at;
      return true;
    }
    if (first_record_step == SIZE_MAX) first_record_step = steps.size() - 1;
    if (blank_line) {
      error = too_few(*blank_line, 1, map.width);
      return false;
    }
    if (row.size() != map.width) {
      if (row.size() < map.width) {
        error = too_few(last_row_end, row.size(), map.width);
      } else {
        error = CsvError{row[map.width].at,
                         worded(_("too many fields: the row has {0}, the header {1}"),
                                {std::to_string(row.size()), std::to_string(map.width)})};
      }
      return false;
    }
    RowFields fields(row, map);
    View record;
    fill(fields, record);
    if (fields.error()) {
      error = std::move(fields.error());
      return false;
    }
    if ((error = line_too_long(record, row.front().at))) return false;
    for_each_field<View>([&](auto i) {
      if constexpr (kField<View, i>.type == FieldType::kText) {
        std::string_view& text = field<i>(record);
        std::memcpy(texts.data() + used_, text.data(), text.size());
        text = std::string_view(texts.data() + used_, text.size());
        used_ += text.size();
      }
    });
    if (fields.questioned_texts() > 0) {
      questioned.push_back({records.size(), row.front().at.line, fields.questioned_texts()});
    }
    records.push_back(record);
    return true;
  }
};

class CsvImport {
 public:
  CsvImport(ByteSource& source, CsvImportSummary& summary, const CsvImportOptions& options)
      : row_bound_(CsvReader(std::string_view(), ',', kMaxFileLine).row_bound()),
        feed_(source, row_bound_),
        replay_(row_bound_),
        summary_(summary),
        options_(options) {}

  std::optional<CsvError> run(Bases& out) {
    std::vector<InputRead> reads;
    feed_.read_until(feed_.ahead(), reads);
    replay_.add(reads);
    if (const int e = replay_.before_row(0)) return read_failure({}, e);
    const std::string_view bytes = feed_.held();
    delimiter_ = detect_delimiter(bytes);
    CsvReader reader(bytes, delimiter_, kMaxFileLine);
    if (const int e = replay_.before_row(reader.offset())) return read_failure({}, e);
    std::vector<CsvField> header;
    const CsvReader::Status status = reader.next(header);
    if (status == CsvReader::Status::kError) return reader.error();
    if (status == CsvReader::Status::kEnd) {
      return CsvError{{}, _("an empty file: expected a header row")};
    }
    if (auto bad = map_header(header, options_, map_)) return bad;
    summary_.kind = map_.kind;
    row_end_ = reader.row_end();
    line_shift_ = row_end_.line;
    feed_.take(reader.offset());
    if (map_.kind == DataKind::kApplicants) return rows(out.applicants);
    return rows(out.students);
  }

 private:
  std::optional<CsvError> read_failure(CsvPosition at, int error) const {
    return CsvError{at, os_reason(error), error};
  }

  // The blocks are read in turn, parsed on the workers and their records appended here in
  // order, with what the reader of the whole input would have told at the first fault.
  template <class Record>
  std::optional<CsvError> rows(Base<Record>& base) {
    using Block = ParsedBlock<typename Base<Record>::View>;
    const unsigned workers = parsing_workers();
    const std::size_t slots = std::size_t{workers} + 2;
    std::vector<Block> blocks(slots);
    std::vector<std::vector<CsvField>> row_of(slots);
    std::mutex mutex;
    std::condition_variable turned;
    std::size_t turn = 0;
    std::optional<CsvError> outcome;
    const PlainRows plain(delimiter_, kMaxFileLine);
    const auto produce = [&](std::size_t i, std::size_t slot) {
      Block& b = blocks[slot];
      {
        std::unique_lock lock(mutex);
        turned.wait(lock, [&] { return turn == i; });
        struct Next {
          std::size_t& turn;
          std::condition_variable& turned;
          ~Next() {
            ++turn;
            turned.notify_all();
          }
        } next{turn, turned};
        b.reads.clear();
        b.none = !feed_.next_block(b.data, b.offset, b.last, b.reads);
      }
      if (!b.none) b.parse(delimiter_, map_, plain, row_of[slot]);
    };
    const auto consume = [&](std::size_t, std::size_t slot) {
      Block& b = blocks[slot];
      // Only a row longer than a row can be ends the blocks before the input, and its reader
      // refuses it in the block before.
      if (b.none) throw std::logic_error("CSV import: the blocks ended before the input");
      outcome = take(b, base);
      return !outcome && !b.last;
    };
    run_in_order(SIZE_MAX, workers, slots, produce, consume);
    return outcome;
  }

  template <class Block, class Record>
  std::optional<CsvError> take(const Block& b, Base<Record>& base) {
    replay_.add(b.reads);
    const auto global = [&](CsvPosition at) {
      at.line += line_shift_;
      return at;
    };
    // The first step at which the whole input's reader would have found a read failed, or
    // would have found a row before a blank line kept from an earlier block.
    std::size_t stop = b.steps.size();
    std::optional<CsvError> fault;
    for (std::size_t s = 0; s < b.steps.size(); ++s) {
      if (const int e = replay_.before_row(b.offset + b.steps[s].offset)) {
        stop = s;
        fault = read_failure(s == 0 ? row_end_ : global(row_end_before(b, s)), e);
        break;
      }
      if (blank_line_ && s == b.first_record_step) {
        stop = s;
        fault = too_few(*blank_line_, 1, map_.width);
        break;
      }
    }
    const std::size_t records = stop < b.steps.size() ? b.steps[stop].records : b.records.size();
    for (std::size_t r = 0; r < records; ++r) base_append(base, b.records[r]);
    summary_.records += records;
    for (const auto& q : b.questioned) {
      if (q.record >= records) break;
      summary_.questioned_texts += q.texts;
      summary_.questioned_lines.push_back(q.line + line_shift_);
    }
    if (fault) return fault;
    if (b.error) {
      CsvError error = *b.error;
      error.at = global(error.at);
      return error;
    }
    if (!blank_line_ && b.blank_line) blank_line_ = global(*b.blank_line);
    if (b.steps.size() > 1) row_end_ = global(b.last_row_end);
    line_shift_ += b.lines;
    return std::nullopt;
  }

  // Where the line end of the row before step `s` stands: the block read again up to it.
  template <class Block>
  CsvPosition row_end_before(const Block& b, std::size_t s) const {
    CsvReader reader(b.data, delimiter_, kMaxFileLine, CsvReader::kManyFields, false);
    std::vector<CsvField> row;
    for (std::size_t i = 0; i < s; ++i) reader.next(row);
    return reader.row_end();
  }

  std::size_t row_bound_;
  CsvFeed feed_;
  ReadReplay replay_;
  CsvImportSummary& summary_;
  const CsvImportOptions& options_;
  char delimiter_ = ',';
  ColumnMap map_;
  CsvPosition row_end_;         // of the last row taken
  std::size_t line_shift_ = 0;  // the lines before the next block
  std::optional<CsvPosition> blank_line_;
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
