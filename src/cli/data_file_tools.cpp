#include "cli/data_file_tools.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/bulk_load.hpp"
#include "base/data_files.hpp"
#include "base/error_numbers.hpp"
#include "base/messages.hpp"
#include "base/record_format.hpp"
#include "base/terminal_glyphs.hpp"
#include "cli/csv_writer.hpp"
#include "cli/printable_text.hpp"
#include "cli/status_words.hpp"
#include "cli/store_tools.hpp"
#include "cli/tool_input.hpp"
#include "cli/xlsx_export.hpp"
#include "store/store.hpp"
#include "text/cp866.hpp"
#include "text/utf8.hpp"

namespace applicants::cli {
namespace {

// Files are read, and output handed on, in blocks of about this size.
constexpr std::size_t kBlock = std::size_t{64} * 1024;

// Why `path` is no file to read, learnt without opening it, so the refusal can name what
// was found; nullopt for a regular file. (The loads refuse such a file on their own too,
// on the descriptor they opened, should it be swapped meanwhile.)
std::optional<FileStatus> not_a_regular_file(const std::string& path, FileLayer& layer) {
  FileStatus refused;
  refused.file = path;
  refused.error = err::kFileOpen;
  const FileResult<FileInfo> info = layer.status(path);
  if (!info.ok()) {
    refused.os_error = info.error;
    return refused;
  }
  if (info.value.regular()) return std::nullopt;
  refused.not_regular = info.value.kind;
  return refused;
}

// The record kind of a base, as the lambdas that load either kind are handed it.
template <class BaseRef>
using RecordOf =
    std::conditional_t<std::is_same_v<BaseRef, ApplicantBase&>, ApplicantRecord, StudentRecord>;

std::string reason_for(const DataFile& file) {
  if (file.neither_kind) return command_line_reason_neither_kind();
  return command_line_reason(file.status);
}

// Standard input, or a FIFO: read as a stream, to its end.
bool streamed(const std::string& path, FileLayer& layer) {
  if (path == "-") return true;
  const FileResult<FileInfo> info = layer.status(path);
  return info.ok() && info.value.kind == FileKind::kPipe;
}

// An input opened for reading as a stream: "-" is `in`, kept open; anything else is opened
// here and closed with this.
class StreamInput {
 public:
  StreamInput(const std::string& path, FileLayer& layer, int in) {
    if (path == "-") {
      file_ = layer.borrow(in);
      return;
    }
    FileLayer::Opened opened = layer.open_read(path);
    error_ = opened.error;
    file_ = std::move(opened.value);
  }
  ~StreamInput() {
    if (file_) file_->close();
  }
  StreamInput(const StreamInput&) = delete;
  StreamInput& operator=(const StreamInput&) = delete;
  int error() const { return error_; }
  OpenFileSource source() { return OpenFileSource(*file_); }

 private:
  std::unique_ptr<OpenFile> file_;
  int error_ = 0;
};

int exit_status(int error) {
  const int status = error % 256;
  return status != 0 ? status : 1;
}

// "FILE: error N: reason" or "FILE:LINE: error N: reason".
std::string fault_line(const std::string& path, int error, std::size_t line,
                       const std::string& reason) {
  if (line == 0)
    return worded(_("{0}: error {1}: {2}"), {printable(path), std::to_string(error), reason});
  return worded(_("{0}:{1}: error {2}: {3}"),
                {printable(path), std::to_string(line), std::to_string(error), reason});
}

std::string check_line(const std::string& path, const DataFile& file) {
  if (!file.status.ok()) {
    return fault_line(path, file.status.error, file.status.line, reason_for(file));
  }
  const std::size_t n = file.records;
  return worded(P_("{0}: {1} record", "{0}: {1} records", n), {printable(path), std::to_string(n)});
}

// A file that takes the place of `target` in one step: written beside it under a new name,
// flushed, and renamed over it; removed again unless committed. A target that exists and is
// not a regular file (a device, a FIFO) is written in place instead, since a rename would
// replace it.
class ReplacingFile {
 public:
  ReplacingFile(FileLayer& layer, std::string target) : layer_(layer), target_(std::move(target)) {}
  ~ReplacingFile() {
    if (!file_) return;
    file_->close();
    if (!in_place_) layer_.remove(temp_);
  }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // 0, or why the file cannot be made.
  int open() {
    const FileResult<FileInfo> info = layer_.status(target_);
    if (info.ok() && info.value.directory()) return EISDIR;
    in_place_ = info.ok() && !info.value.regular();
    mode_ = info.ok() ? info.value.mode : layer_.new_file_mode();
    // A symbolic link stays a link: the file it names is the one replaced.
    if (info.ok() && !in_place_) {
      if (FileResult<std::string> resolved = layer_.resolve(target_); resolved.ok()) {
        target_ = std::move(resolved.value);
      }
    }
    if (in_place_) {
      FileLayer::Opened opened = layer_.open_in_place(target_);
      file_ = std::move(opened.value);
      return opened.error;
    }
    FileResult<TempFile> made = layer_.create_temp(target_);
    file_ = std::move(made.value.file);
    temp_ = std::move(made.value.path);
    return made.error;
  }
  // The path to write the content under.
  const std::string& path() const { return in_place_ ? target_ : temp_; }
  // 0, or the errno value of a write that failed or stored nothing.
  int write(std::string_view data) { return write_all(*file_, data); }
  // Puts the new content in place: ok, or the error number and errno value of the fault.
  FileStatus commit() {
    const auto failed = [&](int error, int os_error) {
      return FileStatus::failure(target_, error, os_error);
    };
    if (in_place_) {
      const int e = std::exchange(file_, nullptr)->close();
      return e ? failed(err::kWriteFailed, e) : FileStatus{};
    }
    file_->set_mode(mode_);
    if (const int e = file_->sync()) return failed(err::kWriteFailed, e);
    if (const int e = std::exchange(file_, nullptr)->close()) {
      layer_.remove(temp_);
      return failed(err::kWriteFailed, e);
    }
    if (const int e = layer_.rename(temp_, target_)) {
      layer_.remove(temp_);
      return failed(err::kFileOpen, e);
    }
    layer_.sync_directory_of(target_);
    return {};
  }

 private:
  FileLayer& layer_;
  std::string target_;
  std::string temp_;
  std::unique_ptr<OpenFile> file_;  // while open: closed and removed unless committed
  unsigned mode_ = 0;
  bool in_place_ = false;
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The CSV of `base` handed to `emit` in blocks, the rows formatted on the save's worker
// threads; stops at the first block `emit` refuses.
template <class Record, class Emit>
bool emit_csv(const Base<Record>& base, const ExportOptions& options, const CsvStyle& style,
              Emit emit) {
  std::string header(options.bom ? kBom : std::string_view());
  append_csv_header(
      header, std::is_same_v<Record, ApplicantRecord> ? DataKind::kApplicants : DataKind::kStudents,
      style.delimiter);
  if (!emit(header)) return false;
  const CsvRowForm form{style.delimiter, style.form == TextForm::kGlyphs, style.spreadsheet_safe};
  return format_records(base, csv_rows(form, base),
                        [&](std::string_view piece) { return emit(piece) ? 0 : EIO; }) == 0;
}

template <class Emit>
bool emit_csv(const DataFile& file, const ExportOptions& options, const CsvStyle& style,
              Emit emit) {
  if (file.kind == DataKind::kApplicants) {
    return emit_csv(file.bases.applicants, options, style, emit);
  }
  return emit_csv(file.bases.students, options, style, emit);
}

bool to_standard_output(const ExportOptions& options) {
  return options.output.empty() || options.output == "-";
}

// Reports a fault of the output file; its status.
int output_fault(Streams& streams, const std::string& path, int error, int os_error) {
  streams.err << fault_line(path, error, 0, os_reason(os_error)) << '\n';
  return exit_status(error);
}

// The first text of `base` that `encoding` has no character for: a message naming it.
template <class Record>
std::optional<std::string> unencodable_text(const Base<Record>& base, Encoding encoding,
                                            const std::string& source, bool lines) {
  Conversion conversion(Encoding::kUtf8, encoding);
  std::optional<std::string> found;
  std::size_t index = 0;
  std::string scratch;
  base_for_each(base, [&](const Record& r) {
    ++index;
    for_each_field<Record>([&](auto i) {
      if constexpr (kField<Record, i>.type == FieldType::kText) {
        if (found) return;
        const std::string utf8 = cp866::text_to_utf8(field<i>(r));
        std::size_t consumed = 0;
        scratch.clear();
        if (conversion.convert(utf8, scratch, consumed)) return;
        std::size_t end = consumed;
        next_utf8_char(utf8, end);
        const std::string what =
            worded(_("the {0} holds '{1}', which {2} lacks; nothing written\n"),
                   {kField<Record, i>.name, printable(utf8.substr(consumed, end - consumed)),
                    encoding_name(encoding)});
        found = worded(lines ? _("{0}:{1}: {2}") : _("{0}: record {1}: {2}"),
                       {printable(source), std::to_string(index), what});
      }
    });
    return !found;
  });
  return found;
}

std::optional<std::string> unencodable_text(const DataFile& file, Encoding encoding,
                                            const std::string& source, bool lines) {
  if (file.kind == DataKind::kApplicants) {
    return unencodable_text(file.bases.applicants, encoding, source, lines);
  }
  return unencodable_text(file.bases.students, encoding, source, lines);
}

// `source` names the records in messages; `lines`: the records stand one a line in it.
int export_csv_file(const DataFile& file, const std::string& source, bool lines,
                    const ExportOptions& options, Streams& streams, FileLayer& layer) {
  CsvStyle style = options.csv;
  std::optional<Conversion> conversion;
  if (options.encoding != Encoding::kUtf8) {
    if (to_standard_output(options) && streams.out_is_terminal) {
      streams.err << worded(_("applicants: a {0} CSV is not written to a terminal: give -o FILE "
                              "or redirect the output\n"),
                            {encoding_name(options.encoding)});
      return 1;
    }
    if (const auto why = unencodable_text(file, options.encoding, source, lines)) {
      streams.err << *why;
      return 1;
    }
    conversion.emplace(Encoding::kUtf8, options.encoding);
  }
  // Every text converts, as the look above found: the blocks convert whole.
  std::string encoded;
  const auto in_encoding = [&](std::string_view block) {
    if (!conversion) return block;
    encoded.clear();
    conversion->convert(block, encoded);
    return std::string_view(encoded);
  };
  if (to_standard_output(options)) {
    style.form = streams.out_is_terminal ? TextForm::kGlyphs : TextForm::kUtf8;
    emit_csv(file, options, style, [&](std::string_view block) {
      block = in_encoding(block);
      streams.out.write(block.data(), static_cast<std::streamsize>(block.size()));
      return static_cast<bool>(streams.out);
    });
    return finish_output(streams, 0);
  }
  style.form = TextForm::kUtf8;
  ReplacingFile out(layer, options.output);
  if (const int e = out.open()) return output_fault(streams, options.output, err::kFileOpen, e);
  int failed = 0;
  emit_csv(file, options, style, [&](std::string_view block) {
    failed = out.write(in_encoding(block));
    return failed == 0;
  });
  if (failed != 0) return output_fault(streams, options.output, err::kWriteFailed, failed);
  if (const FileStatus s = out.commit(); !s.ok()) {
    return output_fault(streams, options.output, s.error, s.os_error);
  }
  return 0;
}

// Copies the workbook made at `made` to standard output or to the FIFO or device named by
// -o, which cannot be written by name the way the library writes.
int copy_workbook(const std::string& made, bool to_out, const ExportOptions& options,
                  Streams& streams, FileLayer& layer) {
  const FileLayer::Opened file = layer.open_read(made);
  if (!file.ok()) return output_fault(streams, made, err::kFileOpen, file.error);
  struct Close {
    OpenFile& file;
    ~Close() { file.close(); }
  } close{*file.value};
  OpenFileSource source(*file.value);
  std::optional<ReplacingFile> device;
  if (!to_out) {
    device.emplace(layer, options.output);
    if (const int e = device->open()) {
      return output_fault(streams, options.output, err::kFileOpen, e);
    }
  }
  std::vector<char> block(kBlock);
  for (;;) {
    const ByteSource::Result got = source.read(block.data(), block.size());
    if (got.error != 0) return output_fault(streams, made, err::kReadFailed, got.error);
    if (got.bytes == 0) break;
    if (device) {
      if (const int e = device->write({block.data(), got.bytes})) {
        return output_fault(streams, options.output, err::kWriteFailed, e);
      }
    } else if (!streams.out.write(block.data(), static_cast<std::streamsize>(got.bytes))) {
      break;
    }
  }
  if (!device) return finish_output(streams, 0);
  if (const FileStatus s = device->commit(); !s.ok()) {
    return output_fault(streams, options.output, s.error, s.os_error);
  }
  return 0;
}

// `source` names the records in messages; `lines`: the records stand one a line in it.
int export_workbook(const DataFile& file, const std::string& source, bool lines,
                    const ExportOptions& options, Streams& streams, FileLayer& layer) {
  const bool to_out = to_standard_output(options);
  if (to_out && streams.out_is_terminal) {
    streams.err << _(
        "applicants: a workbook is binary and is not written to a terminal: give "
        "-o FILE or redirect the output\n");
    return 1;
  }
  const std::size_t records = file.kind == DataKind::kApplicants ? file.bases.applicants.size()
                                                                 : file.bases.students.size();
  if (records > kMaxSheetRecords) {
    streams.err << worded(P_("applicants: {0} record does not fit a sheet of {1}\n",
                             "applicants: {0} records do not fit a sheet of {1}\n", records),
                          {std::to_string(records), std::to_string(kMaxSheetRecords)});
    return 1;
  }
  if (const auto too_long = find_too_long_text(file.bases, file.kind)) {
    const std::string record = std::to_string(too_long->record + 1);
    const std::string what = worded(
        _("{0} of {1} characters does not fit a workbook's cell of {2}; nothing written\n"),
        {too_long->column, std::to_string(too_long->characters), std::to_string(kMaxCellText)});
    streams.err << worded(lines ? _("{0}:{1}: {2}") : _("{0}: record {1}: {2}"),
                          {printable(source), record, what});
    return 1;
  }
  const WorkbookTempDir temp;
  if (temp.path().empty()) {
    streams.err << worded(_("applicants: {0}: no directory for the workbook's temporary files: "
                            "{1}\n"),
                          {printable(temp.parent()), os_reason(temp.error())});
    return 1;
  }
  // libxlsxwriter writes a file by its name and seeks back in it: for standard output, or a
  // target that is no regular file (a FIFO, a device), the workbook is made in the
  // temporary directory and copied there.
  const bool direct = !to_out && [&] {
    const FileResult<FileInfo> info = layer.status(options.output);
    return !info.ok() || info.value.regular();
  }();
  const std::string target = direct ? options.output : temp.path() + "/workbook.xlsx";
  ReplacingFile made(layer, target);
  if (const int e = made.open()) return output_fault(streams, target, err::kFileOpen, e);
  if (const auto why = write_workbook(made.path(), file.bases, file.kind, temp.path())) {
    streams.err << worded(_("applicants: {0}: the workbook failed: {1}; nothing written\n"),
                          {printable(direct ? target : source), *why});
    return 1;
  }
  if (direct) {
    if (const FileStatus s = made.commit(); !s.ok()) {
      return output_fault(streams, target, s.error, s.os_error);
    }
    return 0;
  }
  return copy_workbook(made.path(), to_out, options, streams, layer);
}

// "lines 2, 3 and 4", "lines 2, 3, ... and 10 more".
std::string lines_listed(const std::vector<std::size_t>& lines) {
  constexpr std::size_t kShown = 10;
  std::string numbers;
  const std::size_t shown = std::min(lines.size(), kShown);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) numbers += i + 1 == lines.size() ? _(" and ") : ", ";
    numbers += std::to_string(lines[i]);
  }
  const std::size_t more = lines.size() - shown;
  if (more > 0)
    numbers += worded(P_(" and {0} more", " and {0} more", more), {std::to_string(more)});
  // A list, not a count: one line or several, whatever their number.
  return worded(lines.size() == 1 ? _("line {0}") : _("lines {0}"), {numbers});
}

// "8 texts in 2 records hold '?' where a letter would stand, on lines 2 and 4: ...".
std::string questioned_texts(const CsvImportSummary& summary) {
  const std::size_t n = summary.questioned_lines.size();
  const std::string in_records =
      worded(P_("in {0} record", "in {0} records", n), {std::to_string(n)});
  return worded(P_("{0} text {1} holds '?' where a letter would stand, on {2}: the CSV was "
                   "likely saved in a code page without Cyrillic letters",
                   "{0} texts {1} hold '?' where a letter would stand, on {2}: the CSV was "
                   "likely saved in a code page without Cyrillic letters",
                   summary.questioned_texts),
                {std::to_string(summary.questioned_texts), in_records,
                 lines_listed(summary.questioned_lines)});
}

void report_import(const CsvImportSummary& summary, const std::string& in, const std::string& out,
                   const ImportOptions& options, Streams& streams) {
  const std::string records = std::to_string(summary.records);
  if (options.dry_run) {
    streams.err << worded(
        P_("applicants: {0}: {1} record read; nothing written (--dry-run)\n",
           "applicants: {0}: {1} records read; nothing written (--dry-run)\n", summary.records),
        {printable(in), records});
  } else {
    streams.err << worded(P_("applicants: {0}: {1} record written\n",
                             "applicants: {0}: {1} records written\n", summary.records),
                          {printable(out), records});
  }
  if (summary.questioned_texts == 0) return;
  streams.err << worded(_("applicants: warning: {0} (imported as they are: "
                          "--allow-question-marks)\n"),
                        {questioned_texts(summary)});
}

// Why the import must not write `out`, or "" when it may.
std::string import_refusal(const CsvImportSummary& summary, const std::string& in,
                           const std::string& out, const ImportOptions& options) {
  const std::string_view name = std::string_view(out).substr(out.rfind('/') + 1);
  const bool students = summary.kind == DataKind::kStudents;
  // The program loads its default files each as its own kind and stops at any other.
  if (!options.force && name == (students ? "bit.dat" : "bstud.dat")) {
    return worded(students ? _("{0}: {1} holds students (its header names total), and {2} is "
                               "the program's file of applicants: name another file, or give "
                               "--force to write it")
                           : _("{0}: {1} holds applicants, and {2} is the program's file of "
                               "students: name another file, or give --force to write it"),
                  {printable(out), printable(in), name});
  }
  if (summary.questioned_texts > 0 && !options.allow_question_marks) {
    return worded(_("{0}: {1}; save it as UTF-8 (man applicants), or give "
                    "--allow-question-marks to import it as it is"),
                  {printable(in), questioned_texts(summary)});
  }
  return {};
}

// The fault of a CSV, in the words that help most: input that is no UTF-8 but reads as
// Russian in another encoding is told which to name.
void report_csv_fault(const CsvError& bad, const std::string& in, std::string_view sample,
                      const ImportOptions& options, Streams& streams) {
  streams.err << printable(in) << ':' << bad.at.line << ':' << bad.at.column << ": " << bad.reason;
  if (options.encoding == Encoding::kUtf8 && bad.invalid_utf8) {
    if (const auto other = cyrillic_encoding_of(sample)) {
      streams.err << worded(other == Encoding::kCp1251
                                ? _(": the file reads as Windows-1251 Cyrillic; import it with "
                                    "--encoding {0}")
                                : _(": the file reads as CP866 Cyrillic; import it with "
                                    "--encoding {0}"),
                            {encoding_name(*other)});
    }
  }
  streams.err << '\n';
}

}  // namespace

namespace {

// The kind of file its first line tells: loaded as applicants, and again as students when
// that line is no applicant. `load` loads the file into the base it is given, or counts its
// records for that base's kind.
template <class Load>
void load_either_kind(DataFile& file, Load load) {
  FileStatus as_applicants = load(file.bases.applicants);
  const auto wrong_name = [](const FileStatus& s, Expected name) {
    return s.line == 1 && s.format && s.format->expected == name;
  };
  if (!wrong_name(as_applicants, Expected::kApplicantName)) {
    file.status = std::move(as_applicants);
    return;
  }
  base_clear(file.bases.applicants);
  FileStatus as_students = load(file.bases.students);
  if (wrong_name(as_students, Expected::kStudentName)) {
    base_clear(file.bases.students);
    file.records = 0;
    file.status = std::move(as_applicants);
    file.neither_kind = true;
    return;
  }
  file.kind = DataKind::kStudents;
  file.status = std::move(as_students);
}

// A stream is read once, so it is held whole for the second look a student file needs;
// up to a line too long for the format, whose number `too_long_line` is then.
std::optional<FileStatus> read_stream(const std::string& path, FileLayer& layer, int in,
                                      std::string& content, std::size_t& too_long_line) {
  StreamInput input(path, layer, in);
  if (input.error() != 0) return FileStatus::failure(path, err::kFileOpen, input.error());
  OpenFileSource source = input.source();
  const LinesRead read = read_lines_to_end(source, content, kMaxFileLine);
  if (read.error != 0) return FileStatus::failure(path, err::kReadFailed, read.error);
  too_long_line = read.too_long_line;
  return std::nullopt;
}

}  // namespace

DataFile::DataFile(const std::string& path, FileLayer& layer, int in, Keep keep) {
  if (!streamed(path, layer)) {
    if (auto refused = not_a_regular_file(path, layer)) {
      status = std::move(*refused);
      return;
    }
    // The notes are found as the lines are read, of the kind that loads.
    load_either_kind(*this, [&](auto& base) {
      notes = LineNotes{};
      if (keep == Keep::kRecords) {
        FileStatus loaded = base_load(base, path, layer, &notes);
        records = base.size();
        return loaded;
      }
      Counted counted = count_file_records<RecordOf<decltype(base)>>(path, layer, &notes);
      records = counted.records;
      return std::move(counted.status);
    });
    if (!status.ok()) notes = LineNotes{};
    return;
  }
  std::string content;
  std::size_t too_long_line = 0;
  if (auto failed = read_stream(path, layer, in, content, too_long_line)) {
    status = std::move(*failed);
    return;
  }
  load_either_kind(*this, [&](auto& base) {
    TextSource text(content);
    notes = LineNotes{};
    LoadOptions options;
    options.notes = &notes;
    FileStatus loaded;
    if (keep == Keep::kRecords) {
      loaded = load_records(base, text, options);
      records = base.size();
    } else {
      Counted counted = count_records<RecordOf<decltype(base)>>(text, options);
      loaded = std::move(counted.status);
      records = counted.records;
    }
    loaded.file = path;
    return loaded;
  });
  // The lines before the long one are read as the load reads them, so a fault among them
  // comes first, as it does in a file read by name.
  if (too_long_line != 0 && status.ok()) {
    status.error = err::kLineTooLong;
    status.line = too_long_line;
  }
  if (!status.ok()) notes = LineNotes{};
}

void warn_about_lines(const std::string& path, const DataFile& file, Streams& streams) {
  const LineNotes& notes = file.notes;
  for (const std::size_t line : notes.trailing_text) {
    streams.err << worded(_("applicants: {0}:{1}: warning: text after the record's closing "
                            "\")\" is ignored\n"),
                          {printable(path), std::to_string(line)});
  }
  if (notes.trailing_text_lines > notes.trailing_text.size()) {
    const std::size_t more = notes.trailing_text_lines - notes.trailing_text.size();
    streams.err << worded(P_("applicants: {0}: warning: and on {1} more line\n",
                             "applicants: {0}: warning: and on {1} more lines\n", more),
                          {printable(path), std::to_string(more)});
  }
  if (notes.cr_line_ends) {
    streams.err << worded(_("applicants: {0}: warning: its lines seem to end in CR alone, so "
                            "they read as one line and only its first record counts; the "
                            "lines of a data file end in CR LF\n"),
                          {printable(path)});
  }
}

int check_files(const std::vector<std::string>& paths, Streams& streams, FileLayer& layer) {
  int status = 0;
  for (const auto& path : paths) {
    if (store::is_store_uri(path)) {
      ApplicantBase list;
      std::string error;
      if (read_store(path, list, error)) {
        const std::size_t n = list.size();
        streams.out << worded(P_("{0}: {1} record", "{0}: {1} records", n),
                              {printable(path), std::to_string(n)})
                    << '\n';
      } else {
        streams.out << error << '\n';
        if (status == 0) status = kStoreStatus;
      }
      continue;
    }
    const DataFile file(path, layer, streams.in, DataFile::Keep::kCountOnly);
    streams.out << check_line(path, file) << '\n';
    warn_about_lines(path, file, streams);
    if (!file.status.ok() && status == 0) status = exit_status(file.status.error);
  }
  return finish_output(streams, status);
}

int export_data(const std::string& path, const ExportOptions& options, Streams& streams,
                FileLayer& layer) {
  if (store::is_store_uri(path)) {
    DataFile list;
    std::string error;
    if (!read_store(path, list.bases.applicants, error)) {
      streams.err << error << '\n';
      return kStoreStatus;
    }
    if (options.xlsx) return export_workbook(list, path, false, options, streams, layer);
    return export_csv_file(list, path, false, options, streams, layer);
  }
  const DataFile file(path, layer, streams.in);
  if (!file.status.ok()) {
    streams.err << check_line(path, file) << '\n';
    return exit_status(file.status.error);
  }
  warn_about_lines(path, file, streams);
  if (options.xlsx) return export_workbook(file, path, true, options, streams, layer);
  return export_csv_file(file, path, true, options, streams, layer);
}

int export_csv(const std::string& path, char delimiter, Streams& streams, FileLayer& layer) {
  ExportOptions options;
  options.csv.delimiter = delimiter;
  return export_data(path, options, streams, layer);
}

int finish_output(Streams& streams, int status) {
  streams.out.flush();
  if (streams.out) return status;
  streams.err << worded(_("applicants: error {0}: writing the standard output failed\n"),
                        {std::to_string(err::kWriteFailed)});
  return exit_status(err::kWriteFailed);
}

int import_csv_file(const std::string& in, const std::string& out, Streams& streams,
                    FileLayer& layer, const ImportOptions& options) {
  if (!streamed(in, layer)) {
    if (const auto refused = not_a_regular_file(in, layer)) {
      streams.err << fault_line(in, refused->error, 0, command_line_reason(*refused)) << '\n';
      return exit_status(refused->error);
    }
  }
  StreamInput input(in, layer, streams.in);
  if (input.error() != 0) {
    streams.err << fault_line(in, err::kFileOpen, 0, os_reason(input.error())) << '\n';
    return exit_status(err::kFileOpen);
  }
  OpenFileSource handle_source = input.source();
  SampledSource sampled(handle_source);
  std::optional<ToUtf8Source> converted;
  if (options.encoding != Encoding::kUtf8) converted.emplace(sampled, options.encoding);
  ByteSource& source = converted ? static_cast<ByteSource&>(*converted) : sampled;
  Bases bases;
  CsvImportSummary summary;
  if (const auto bad = import_csv(source, bases, summary, options.csv)) {
    if (converted && bad->os_error == EILSEQ && converted->bad_line() != 0) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(converted->bad_byte()));
      streams.err << worded(_("{0}:{1}: byte 0x{2} is no character of {3}\n"),
                            {printable(in), std::to_string(converted->bad_line()), hex,
                             encoding_name(options.encoding)});
      return kCsvStatus;
    }
    if (bad->os_error != 0) {
      streams.err << fault_line(in, err::kReadFailed, bad->at.line, bad->reason) << '\n';
      return exit_status(err::kReadFailed);
    }
    report_csv_fault(*bad, in, sampled.sample(), options, streams);
    return kCsvStatus;
  }
  if (const std::string refusal = import_refusal(summary, in, out, options); !refusal.empty()) {
    streams.err << worded(_("applicants: {0}; nothing written\n"), {refusal});
    return kCsvStatus;
  }
  if (!options.dry_run) {
    TerminalGlyphLayer shown(layer);
    const FileStatus saved = summary.kind == DataKind::kApplicants
                                 ? base_save(bases.applicants, out, shown)
                                 : base_save(bases.students, out, shown);
    if (!saved.ok()) {
      streams.err << fault_line(out, saved.error, 0, command_line_reason(saved)) << '\n';
      return exit_status(saved.error);
    }
  }
  report_import(summary, in, out, options, streams);
  return 0;
}

}  // namespace applicants::cli
