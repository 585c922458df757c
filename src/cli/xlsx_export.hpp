#pragma once
// The records of a data file as an Excel workbook (Office Open XML, .xlsx), written by
// libxlsxwriter: one sheet with the CSV's header row, bold and frozen, an autofilter and
// columns as wide as their contents; numbers as number cells and texts as text cells, so no
// text is ever taken for a formula. A student file gets a second sheet, the number of
// students for each total of marks, with a column chart of it.

#include <cstddef>
#include <optional>
#include <string>

#include "base/base.hpp"
#include "cli/csv_records.hpp"

namespace applicants::cli {

// A sheet's rows, less the header row.
inline constexpr std::size_t kMaxSheetRecords = 1048575;

// Writes the workbook of `base` (the base of `kind` in `bases`) as the file at `path`,
// replacing whatever is there. On failure returns why, in English, one line; `path` may
// then hold part of a workbook. REQUIRES: no more than kMaxSheetRecords records.
std::optional<std::string> write_workbook(const std::string& path, const Bases& bases,
                                          DataKind kind);

}  // namespace applicants::cli
