#include "cli/data_file_tools.hpp"

#include <optional>
#include <type_traits>
#include <utility>

#include "base/data_files.hpp"
#include "base/error_numbers.hpp"
#include "base/record_format.hpp"
#include "cli/store_tools.hpp"
#include "cli/utf8.hpp"
#include "files/status_words.hpp"
#include "store/store.hpp"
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
  const std::size_t n = file.kind == DataKind::kApplicants ? file.bases.applicants.size()
                                                           : file.bases.students.size();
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
  const TextForm form = streams.out_is_terminal ? TextForm::kGlyphs : TextForm::kUtf8;
  std::string block;
  append_csv_header(
      block, std::is_same_v<Record, ApplicantRecord> ? DataKind::kApplicants : DataKind::kStudents,
      delimiter);
  base_for_each(base, [&](const Record& record) {
    append_csv_row(block, record, delimiter, form);
    if (block.size() >= kBlock) {
      streams.out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
    return static_cast<bool>(streams.out);
  });
  streams.out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace

DataFile::DataFile(const std::string& path, FileLayer& layer) {
  if (auto refused = not_a_regular_file(path, layer)) {
    status = std::move(*refused);
    return;
  }
  FileStatus as_applicants = base_load(bases.applicants, path, layer);
  const auto wrong_name = [](const FileStatus& s, Expected name) {
    return s.line == 1 && s.format && s.format->expected == name;
  };
  if (!wrong_name(as_applicants, Expected::kApplicantName)) {
    status = std::move(as_applicants);
    return;
  }
  base_clear(bases.applicants);
  FileStatus as_students = base_load(bases.students, path, layer);
  if (wrong_name(as_students, Expected::kStudentName)) {
    base_clear(bases.students);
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
    if (store::is_store_uri(path)) {
      ApplicantBase list;
      std::string error;
      if (read_store(path, list, error)) {
        const std::size_t n = list.size();
        streams.out << printable(path) << ": " << n << (n == 1 ? " record" : " records") << '\n';
      } else {
        streams.out << error << '\n';
        if (status == 0) status = kStoreStatus;
      }
      continue;
    }
    const DataFile file(path, layer);
    streams.out << check_line(path, file) << '\n';
    if (!file.status.ok() && status == 0) status = exit_status(file.status.error);
  }
  return finish_output(streams, status);
}

int export_csv(const std::string& path, char delimiter, Streams& streams, FileLayer& layer) {
  if (store::is_store_uri(path)) {
    ApplicantBase list;
    std::string error;
    if (!read_store(path, list, error)) {
      streams.err << error << '\n';
      return kStoreStatus;
    }
    write_rows(list, delimiter, streams);
    return finish_output(streams, 0);
  }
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
  const FileStatus saved = kind == DataKind::kApplicants
                               ? base_save(bases.applicants, out, layer, cp866::append_glyphs)
                               : base_save(bases.students, out, layer, cp866::append_glyphs);
  if (!saved.ok()) {
    streams.err << fault_line(out, saved.error, 0, command_line_reason(saved)) << '\n';
    return exit_status(saved.error);
  }
  return 0;
}

}  // namespace applicants::cli
