#pragma once
// The CSV rows of a whole base written straight into the output buffer, on the save's worker
// threads: CP866 to UTF-8 by a table of each byte's bytes, the quoting decided by a table of
// the bytes that call for it. The same bytes as append_csv_row (csv_records.hpp).

#include <string_view>

#include "base/save_format.hpp"

namespace applicants::cli {

// How a text is written: the delimiter, and whether as glyphs (for a terminal: every byte,
// control codes included, as the glyph the screen shows for it) or as UTF-8 text; with
// `spreadsheet_safe`, a text that begins with '=', '+', '-', '@', TAB or CR gets an
// apostrophe in front.
struct CsvRowForm {
  char delimiter = ',';
  bool glyphs = false;
  bool spreadsheet_safe = false;
};

// Each record as one CSV row with its CR LF.
RecordText<ApplicantView> csv_rows(const CsvRowForm& form, const ApplicantBase&);
RecordText<StudentView> csv_rows(const CsvRowForm& form, const StudentBase&);

}  // namespace applicants::cli
