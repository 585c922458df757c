#include "cli/data_file_tools.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <type_traits>

#include "base/data_files.hpp"
#include "base/error_numbers.hpp"
#include "base/line_reader.hpp"
#include "base/record_format.hpp"
#include "cli/store_tools.hpp"
#include "cli/utf8.hpp"
#include "store/store.hpp"
#include "terminal/cp866.hpp"

namespace applicants::cli {
namespace {

// Files are read, and output handed on, in blocks of about this size.
constexpr std::size_t kBlock = std::size_t{64} * 1024;

std::string reason_for(const FileStatus& status) {
  if (status.format) {
    return "expected " + cp866::text_to_utf8(expected_in_english(status.format->expected)) +
           " at column " + std::to_string(status.format->offset + 1);
  }
  if (status.error == err::kLineTooLong) {
    return "a line longer than " + std::to_string(LineReader::kMaxLine) + " bytes";
  }
  if (status.os_error != 0) return std::strerror(status.os_error);
  return std::string(error_message(status.error));
}

// Why `path` is no file to read, learnt without opening it, so the refusal can name what
// was found; nullopt for a regular file. (The loads refuse such a file on their own too,
// on the descriptor they opened, should it be swapped meanwhile.)
std::optional<std::string> not_a_regular_file(const std::string& path, FileLayer& layer) {
  FileInfo info;
  if (const int e = layer.status(path, info)) return std::string(std::strerror(e));
  switch (info.kind) {
    case FileKind::kRegular: return std::nullopt;
    case FileKind::kDirectory: return std::string("a directory, not a regular file");
    case FileKind::kPipe: return std::string("a named pipe (FIFO), not a regular file");
    case FileKind::kDevice: return std::string("a device, not a regular file");
    case FileKind::kSocket: return std::string("a socket, not a regular file");
    case FileKind::kOther: break;
  }
  return std::string("not a regular file");
}

// False, with the reason in `fault`, for anything but a regular file.
bool regular_file(const std::string& path, DataFile& fault, FileLayer& layer) {
  const auto why = not_a_regular_file(path, layer);
  if (!why) return true;
  fault.error = err::kFileOpen;
  fault.reason = *why;
  return false;
}

void take_status(DataFile& out, const FileStatus& status) {
  out.error = status.error;
  out.line = status.line;
  out.reason = status.ok() ? std::string() : reason_for(status);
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
  if (file.error != 0) return fault_line(path, file.error, file.line, file.reason);
  const std::size_t n = file.kind == DataKind::kApplicants ? file.bases.applicants.size()
                                                           : file.bases.students.size();
  return printable(path) + ": " + std::to_string(n) + (n == 1 ? " record" : " records");
}

// The whole of a regular file, through the file layer; the fault as a DataFile's.
bool read_whole_file(const std::string& path, std::string& content, DataFile& fault,
                     FileLayer& layer) {
  if (!regular_file(path, fault, layer)) return false;
  FileLayer::Handle handle;
  if (const int e = layer.open_read(path, handle)) {
    fault.error = err::kFileOpen;
    fault.reason = std::strerror(e);
    return false;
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
    fault.error = err::kReadFailed;
    fault.reason = std::strerror(error);
    return false;
  }
  return true;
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

void load_data_file(const std::string& path, DataFile& out, FileLayer& layer) {
  if (!regular_file(path, out, layer)) return;
  const FileStatus as_applicants = base_load(out.bases.applicants, path, layer);
  const auto wrong_name = [](const FileStatus& s, Expected name) {
    return s.line == 1 && s.format && s.format->expected == name;
  };
  if (!wrong_name(as_applicants, Expected::kApplicantName)) {
    take_status(out, as_applicants);
    return;
  }
  base_clear(out.bases.applicants);
  const FileStatus as_students = base_load(out.bases.students, path, layer);
  if (wrong_name(as_students, Expected::kStudentName)) {
    base_clear(out.bases.students);
    take_status(out, as_applicants);
    out.reason = "expected the name абитурьент or студент at column 1";
    return;
  }
  out.kind = DataKind::kStudents;
  take_status(out, as_students);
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
    DataFile file;
    load_data_file(path, file, layer);
    streams.out << check_line(path, file) << '\n';
    if (file.error != 0 && status == 0) status = exit_status(file.error);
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
  DataFile file;
  load_data_file(path, file, layer);
  if (file.error != 0) {
    streams.err << check_line(path, file) << '\n';
    return exit_status(file.error);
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
  DataFile fault;
  if (!read_whole_file(in, content, fault, layer)) {
    streams.err << check_line(in, fault) << '\n';
    return exit_status(fault.error);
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
    streams.err << fault_line(out, saved.error, 0, reason_for(saved)) << '\n';
    return exit_status(saved.error);
  }
  return 0;
}

}  // namespace applicants::cli
