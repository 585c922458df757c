#pragma once
// The records of a data file as CSV: a header row that names the columns, and so the kind,
// then one row per record in stored order.
//   applicants: number,surname,first_name,patronymic,sex,sheet_number,mark1,mark2,mark3
//   students:   number,surname,first_name,patronymic,sheet_number,total
// Written as RFC 4180 (CR LF after every row, a field quoted when it holds the delimiter, a
// double quote, a line break or a blank at either end); read back by import_csv, so that a
// file the program saved comes back byte for byte.

#include <optional>
#include <string>
#include <string_view>

#include "base/base.hpp"
#include "cli/csv_reader.hpp"

namespace applicants::cli {

enum class DataKind { kApplicants, kStudents };

inline constexpr std::string_view kApplicantColumns[] = {"number",     "surname", "first_name",
                                                         "patronymic", "sex",     "sheet_number",
                                                         "mark1",      "mark2",   "mark3"};
inline constexpr std::string_view kStudentColumns[] = {"number",     "surname",      "first_name",
                                                       "patronymic", "sheet_number", "total"};

// How texts are written: their characters in UTF-8, or, for a terminal, each byte as the
// glyph the screen shows for it, so that no control code of a text reaches the terminal.
enum class TextForm { kUtf8, kGlyphs };

void append_csv_header(std::string& out, DataKind kind, char delimiter);
void append_csv_row(std::string& out, const ApplicantRecord& record, char delimiter, TextForm form);
void append_csv_row(std::string& out, const StudentRecord& record, char delimiter, TextForm form);

// Reads a whole CSV into the base of the kind its header names (`out.applicants` or
// `out.students`, which should be empty) and sets `kind`. The delimiter is told by the
// header. Numbers must be integers in -32768..32767; every text must fit a data file's line.
// On the first fault returns where and why; the base then holds the rows before it.
std::optional<CsvError> import_csv(std::string_view input, Bases& out, DataKind& kind);

}  // namespace applicants::cli
