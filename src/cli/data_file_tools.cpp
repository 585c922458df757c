#include "cli/data_file_tools.hpp"

#include <optional>
#include <type_traits>
#include <utility>

#include "base/data_files.hpp"
#include "base/error_numbers.hpp"
#include "base/record_format.hpp"
#include "cli/csv_writer.hpp"
#include "cli/utf8.hpp"
#include "files/status_words.hpp"
#include "files/terminal_glyphs.hpp"
#include "terminal/cp866.hpp"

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
  FileInfo info;
  if (const int e = layer.status(path, info)) {
    refused.os_error = e;
    return refused;
  }
  if (info.regular()) return std::nullopt;
  refused.not_regular = info.kind;
  return refused;
}

std::string reason_for(const DataFile& file) {
  if (file.neither_kind) return command_line_reason_neither_kind();
  return command_line_reason(file.status);
}

int exit_status(int error) {
  const int status = error % 256;
  return status != 0 ? status : 1;
}

// "FILE: error N: reason" or "FILE:LINE: error N: reason".
std::string fault_line(const std::string& path, int error, std::size_t line,
                       const std::string& reason) {
  std::string s = printable(path);
  if (line > 0) s.append(":").append(std::to_string(line));
  return s.append(": error ").append(std::to_string(error)).append(": ").append(reason);
}

std::string check_line(const std::string& path, const DataFile& file) {
  if (!file.status.ok()) {
    return fault_line(path, file.status.error, file.status.line, reason_for(file));
  }
  const std::size_t n = file.records;
  return printable(path) + ": " + std::to_string(n) + (n == 1 ? " record" : " records");
}

// The whole of a regular file, through the file layer, or the fault.
FileStatus read_whole_file(const std::string& path, std::string& content, FileLayer& layer) {
  if (auto refused = not_a_regular_file(path, layer)) return *refused;
  FileStatus status;
  status.file = path;
  FileLayer::Handle handle;
  if (const int e = layer.open_read(path, handle)) {
    status.error = err::kFileOpen;
    status.os_error = e;
    return status;
  }
  std::vector<char> block(kBlock);
  int error = 0;
  for (;;) {
    std::size_t got = 0;
    error = layer.read(handle, block.data(), block.size(), got);
    if (error != 0 || got == 0) break;
    content.append(block.data(), got);
  }
  layer.close(handle);
  if (error != 0) {
    status.error = err::kReadFailed;
    status.os_error = error;
  }
  return status;
}

template <class Record>
void write_rows(const Base<Record>& base, char delimiter, Streams& streams) {
  std::string header;
  append_csv_header(
      header, std::is_same_v<Record, ApplicantRecord> ? DataKind::kApplicants : DataKind::kStudents,
      delimiter);
  streams.out.write(header.data(), static_cast<std::streamsize>(header.size()));
  const CsvRowForm form{delimiter, streams.out_is_terminal};
  format_records(base, csv_rows(form, base), [&](std::string_view piece) {
    streams.out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return streams.out ? 0 : EIO;
  });
}

}  // namespace

DataFile::DataFile(const std::string& path, FileLayer& layer, Keep keep) {
  if (auto refused = not_a_regular_file(path, layer)) {
    status = std::move(*refused);
    return;
  }
  // Loaded into the base, or only counted.
  const auto read = [&](auto& base) {
    using Record = std::conditional_t<std::is_same_v<decltype(base), ApplicantBase&>,
                                      ApplicantRecord, StudentRecord>;
    if (keep == Keep::kRecords) {
      FileStatus loaded = base_load(base, path, layer);
      records = base.size();
      return loaded;
    }
    Counted counted = count_file_records<Record>(path, layer);
    records = counted.records;
    return std::move(counted.status);
  };
  FileStatus as_applicants = read(bases.applicants);
  const auto wrong_name = [](const FileStatus& s, Expected name) {
    return s.line == 1 && s.format && s.format->expected == name;
  };
  if (!wrong_name(as_applicants, Expected::kApplicantName)) {
    status = std::move(as_applicants);
    return;
  }
  base_clear(bases.applicants);
  FileStatus as_students = read(bases.students);
  if (wrong_name(as_students, Expected::kStudentName)) {
    base_clear(bases.students);
    records = 0;
    status = std::move(as_applicants);
    neither_kind = true;
    return;
  }
  kind = DataKind::kStudents;
  status = std::move(as_students);
}

int check_files(const std::vector<std::string>& paths, Streams& streams, FileLayer& layer) {
  int status = 0;
  for (const auto& path : paths) {
    const DataFile file(path, layer, DataFile::Keep::kCountOnly);
    streams.out << check_line(path, file) << '\n';
    if (!file.status.ok() && status == 0) status = exit_status(file.status.error);
  }
  return finish_output(streams, status);
}

int export_csv(const std::string& path, char delimiter, Streams& streams, FileLayer& layer) {
  const DataFile file(path, layer);
  if (!file.status.ok()) {
    streams.err << check_line(path, file) << '\n';
    return exit_status(file.status.error);
  }
  if (file.kind == DataKind::kApplicants) {
    write_rows(file.bases.applicants, delimiter, streams);
  } else {
    write_rows(file.bases.students, delimiter, streams);
  }
  return finish_output(streams, 0);
}

int finish_output(Streams& streams, int status) {
  streams.out.flush();
  if (streams.out) return status;
  streams.err << "applicants: error " << err::kWriteFailed
              << ": writing the standard output failed\n";
  return exit_status(err::kWriteFailed);
}

int import_csv_file(const std::string& in, const std::string& out, Streams& streams,
                    FileLayer& layer) {
  std::string content;
  if (const FileStatus read = read_whole_file(in, content, layer); !read.ok()) {
    streams.err << fault_line(in, read.error, read.line, command_line_reason(read)) << '\n';
    return exit_status(read.error);
  }
  Bases bases;
  DataKind kind = DataKind::kApplicants;
  if (const auto bad = import_csv(content, bases, kind)) {
    streams.err << printable(in) << ':' << bad->at.line << ':' << bad->at.column << ": "
                << bad->reason << '\n';
    return kCsvStatus;
  }
  TerminalGlyphLayer shown(layer);
  const FileStatus saved = kind == DataKind::kApplicants ? base_save(bases.applicants, out, shown)
                                                         : base_save(bases.students, out, shown);
  if (!saved.ok()) {
    streams.err << fault_line(out, saved.error, 0, command_line_reason(saved)) << '\n';
    return exit_status(saved.error);
  }
  return 0;
}

}  // namespace applicants::cli
