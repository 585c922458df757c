#pragma once
// The data-file tools, which need no terminal: --check, --export csv|xlsx and --import csv.
// Each reads its input as the program loads a data file (base_load) and writes a data file
// as the program saves one (base_save: all of the new file or the old one). Results go to
// `out`, faults and reports to `err`, one line each; the result is the exit status. An
// input named "-" is standard input (`in`), and a named pipe (FIFO) is read to its end too.

#include <ostream>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "base/data_files.hpp"
#include "base/file_layer.hpp"
#include "cli/csv_records.hpp"
#include "cli/text_encoding.hpp"

namespace applicants::cli {

struct Streams {
  std::ostream& out;
  std::ostream& err;
  bool out_is_terminal = false;  // then texts are written as the screen's glyphs
  int in = 0;                    // standard input, read through the file layer (borrow)
};

// A data file read as the program loads it. Its kind is told by its first record: a first
// line that reads as a student record makes it a student file, anything else an applicant
// file, so an empty file is a sound applicant file of no records (the program loads it into
// either base).
struct DataFile {
  // Whether the records are kept in `bases` or only counted (--check: the memory of a few
  // blocks for a regular file, whatever its size).
  enum class Keep { kRecords, kCountOnly };

  // Reads the file at `path`. A FIFO is read to its end, waiting for its writer; "-" is
  // `in`. Anything else that is not a regular file (a directory, a device, a socket) is
  // refused without being opened, so it never blocks or acts.
  DataFile(const std::string& path, FileLayer& layer, int in = 0, Keep keep = Keep::kRecords);
  // No file: an applicant list its caller fills (a store's).
  DataFile() = default;

  DataKind kind = DataKind::kApplicants;
  Bases bases;              // the records, in the base of their kind, when kept
  std::size_t records = 0;  // the records read (before the fault, if there is one)
  FileStatus status;        // the load's, as the program would report it
  // The first line is a record of neither kind: the status is that of the applicant load.
  bool neither_kind = false;
  // Of a file that loads: what its reader should hear of its lines (warn_about_lines).
  LineNotes notes;
};

// The warnings on standard error for the notes on the file read from `path`: a line each
// where text follows a record (the first few), and a line when the lines seem to end in CR
// alone. They change no exit status.
void warn_about_lines(const std::string& path, const DataFile& file, Streams& streams);

// One line per file: "FILE: N records", or "FILE:LINE: error NUMBER: reason" ("FILE: error
// NUMBER: reason" for a fault not tied to a line). Exit status: the first faulty file's
// error number modulo 256, 0 when every file is sound.
int check_files(const std::vector<std::string>& paths, Streams& streams, FileLayer& layer);

struct ExportOptions {
  bool xlsx = false;                    // an Excel workbook instead of CSV
  CsvStyle csv;                         // the form of CSV (its TextForm is chosen by the output)
  bool bom = false;                     // a UTF-8 byte order mark before the CSV
  std::string output;                   // the file to write; empty or "-": `out`
  Encoding encoding = Encoding::kUtf8;  // of the CSV
};

// The records of a data file as CSV or a workbook on `out`, or in the file of
// options.output, which is replaced in one step (a new file beside it, renamed over it once
// written and flushed). A faulty file is reported as --check reports it, nothing is written,
// and the status is its error number modulo 256; a failed write gives the program's status
// of a failed write. A workbook is not written to a terminal (status 1): it is binary.
int export_data(const std::string& path, const ExportOptions& options, Streams& streams,
                FileLayer& layer);
int export_csv(const std::string& path, char delimiter, Streams& streams, FileLayer& layer);

struct ImportOptions {
  bool dry_run = false;  // read and report, write nothing
  CsvImportOptions csv;
  Encoding encoding = Encoding::kUtf8;  // of the CSV
  // Import texts that hold '?' where letters would stand, with a warning.
  bool allow_question_marks = false;
  // Write a student CSV to a file named bit.dat, or an applicant CSV to bstud.dat.
  bool force = false;
};

// Reads the CSV at `in` and saves its records as the data file `out`. A CSV fault is
// reported as "IN:LINE:COLUMN: reason" with status 1, a file fault as --check reports one
// with its error number modulo 256; in either case `out` is left as it was. So is it, with
// status 1, for a CSV whose texts hold '?' where letters would stand (a file saved in a code
// page without Cyrillic letters: the lines are named), and for records of the other kind
// than the program's default file of that name holds; the options let either through. Once
// saved (or read, for a dry run) it says on `err` how many records.
int import_csv_file(const std::string& in, const std::string& out, Streams& streams,
                    FileLayer& layer, const ImportOptions& options = {});

// Flushes `out` and gives `status`; when what was written to `out` did not all get there,
// says so on `err` and gives the program's status of a failed write instead.
int finish_output(Streams& streams, int status);

// The exit status of a CSV that --import refuses.
inline constexpr int kCsvStatus = 1;

}  // namespace applicants::cli
