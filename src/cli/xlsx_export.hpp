#pragma once
// The records of a data file as an Excel workbook (Office Open XML, .xlsx), written by
// libxlsxwriter: one sheet with the CSV's header row, bold and frozen, an autofilter and
// columns as wide as their contents; numbers as number cells and texts as text cells, so no
// text is ever taken for a formula. A student file gets a second sheet, the number of
// students for each total of marks from the lowest to the highest, with a column chart of
// it. Every sheet prints one page wide with its header row on each page.
//
// The library keeps the rows in temporary files until the workbook is closed, and it does
// not see a write to them fail: its temporary files are made here instead (an unnamed file
// in a directory of this run's own), so that such a failure fails the workbook.

#include <cstddef>
#include <optional>
#include <string>

#include "base/base.hpp"
#include "cli/csv_records.hpp"

namespace applicants::cli {

// A sheet's rows, less the header row.
inline constexpr std::size_t kMaxSheetRecords = 1048575;
// The characters a cell holds.
inline constexpr std::size_t kMaxCellText = 32767;

// A directory of this run's own (mode 0700) under $TMPDIR, or /tmp, for the workbook's
// temporary files; removed with whatever is left in it.
class WorkbookTempDir {
 public:
  WorkbookTempDir();
  ~WorkbookTempDir();
  WorkbookTempDir(const WorkbookTempDir&) = delete;
  WorkbookTempDir& operator=(const WorkbookTempDir&) = delete;
  // Empty when the directory could not be made; then error() says why.
  const std::string& path() const { return path_; }
  int error() const { return error_; }
  // Where it was to be made.
  const std::string& parent() const { return parent_; }

 private:
  std::string parent_;
  std::string path_;
  int error_ = 0;
};

// A text too long for a cell: the record's index in its base and the field's column name.
struct TooLongText {
  std::size_t record = 0;
  std::string_view column;
  std::size_t characters = 0;
};
std::optional<TooLongText> find_too_long_text(const Bases& bases, DataKind kind);

// Writes the workbook of `base` (the base of `kind` in `bases`) as the file at `path`,
// replacing whatever is there, with its temporary files in `temp_dir`. On failure returns
// why, in English, one line; `path` may then hold part of a workbook. REQUIRES: no more than
// kMaxSheetRecords records, and no text that find_too_long_text finds.
std::optional<std::string> write_workbook(const std::string& path, const Bases& bases,
                                          DataKind kind, const std::string& temp_dir);

}  // namespace applicants::cli
