#pragma once
// The records of a data file as CSV: a header row that names the columns, and so the kind,
// then one row per record in stored order.
//   applicants: number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3
//   students:   number,surname,first_name,patronymic,sheet_number,total
// Written as RFC 4180 (CR LF after every row, a field quoted when it holds the delimiter, a
// double quote, a line break or a blank at either end); read back by import_csv, so that a
// file the program saved comes back byte for byte. The import takes the columns by their
// header names, as a spreadsheet leaves them after an edit: in any order, in any letter
// case, with blanks around the names, and blank lines at the end.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.hpp"
#include "base/bulk_load.hpp"
#include "base/records.hpp"
#include "cli/csv_reader.hpp"

namespace applicants::cli {

enum class DataKind { kApplicants, kStudents };

// The columns are the fields of the record kind, named and ordered as the field lists of
// records.hpp have them.
template <class Record>
constexpr std::array<std::string_view, kFieldCount<Record>> column_names() {
  std::array<std::string_view, kFieldCount<Record>> names{};
  for_each_field<Record>([&](auto i) { names[i] = kField<Record, i>.name; });
  return names;
}
inline constexpr auto kApplicantColumns = column_names<ApplicantRecord>();
inline constexpr auto kStudentColumns = column_names<StudentRecord>();

// How texts are written: their characters in UTF-8, or, for a terminal, each byte as the
// glyph the screen shows for it, so that no control code of a text reaches the terminal.
enum class TextForm { kUtf8, kGlyphs };

std::span<const std::string_view> csv_columns(DataKind kind);

// `spreadsheet_safe`: a text that begins with '=', '+', '-', '@', TAB or CR gets an
// apostrophe in front, so that no spreadsheet takes it for a formula. Such a file no longer
// imports to the same texts.
struct CsvStyle {
  char delimiter = ',';
  TextForm form = TextForm::kUtf8;
  bool spreadsheet_safe = false;
};

void append_csv_header(std::string& out, DataKind kind, char delimiter);
void append_csv_row(std::string& out, const ApplicantRecord& record, const CsvStyle& style);
void append_csv_row(std::string& out, const StudentRecord& record, const CsvStyle& style);
inline void append_csv_row(std::string& out, const ApplicantRecord& record, char delimiter,
                           TextForm form) {
  append_csv_row(out, record, CsvStyle{delimiter, form});
}
inline void append_csv_row(std::string& out, const StudentRecord& record, char delimiter,
                           TextForm form) {
  append_csv_row(out, record, CsvStyle{delimiter, form});
}

struct CsvImportOptions {
  // Columns whose header names no field are skipped instead of refused.
  bool ignore_unknown_columns = false;
};

// What an import found besides the records.
struct CsvImportSummary {
  DataKind kind = DataKind::kApplicants;
  std::size_t records = 0;
  // Texts holding '?' where a letter would stand (at the start of a word or after another
  // '?'): what a spreadsheet leaves of Cyrillic letters when it saves in a code page without
  // them. The lines are those where each such record starts, in order.
  std::size_t questioned_texts = 0;
  std::vector<std::size_t> questioned_lines;
};

// Reads a CSV into the base of the kind its header names (`out.applicants` or `out.students`,
// which should be empty). The delimiter is told by the header. The header must name every
// column of its kind once, and no other unless options.ignore_unknown_columns. Numbers must
// be integers in -32768..32767; every text must fit a data file's line. On the first fault
// returns where and why; the base then holds the rows before it. The input is read in
// blocks and never held whole: at most a few rows' worth of it is in memory at a time, so a
// field of any length is refused once it is longer than a data file's line. The blocks end
// at rows and are parsed on worker threads where there are processors for them; the outcome
// is the same as reading the rows one after the other. A failed read of `input` is a fault
// with its errno value in os_error.
std::optional<CsvError> import_csv(ByteSource& input, Bases& out, CsvImportSummary& summary,
                                   const CsvImportOptions& options = {});
// The same for a CSV held in memory; sets `kind`.
std::optional<CsvError> import_csv(std::string_view input, Bases& out, DataKind& kind);

}  // namespace applicants::cli
