#include "files/recovery.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "base/data_files.hpp"
#include "base/error_numbers.hpp"
#include "console/notice.hpp"
#include "files/load_save.hpp"
#include "files/status_words.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
using namespace literals;
namespace {

constexpr WindowSpec kRecoveryWindow{18, colours::kError, "Предупреждение"_cp866, kMessageRect};

// A recovery file, the data file it stands beside, the load-menu choice for its base, and
// what the base holds, for the line on standard error.
struct RecoveryFile {
  std::string_view name;
  std::string_view data_file;
  std::string_view load_choice;
  std::string_view records;
};

constexpr RecoveryFile kApplicantRecovery{kApplicantRecoveryFile, kApplicantFile,
                                          "в меню \"Загрузка базы\", пункт 1"_cp866, "applicants"};
constexpr RecoveryFile kStudentRecovery{kStudentRecoveryFile, kStudentFile,
                                        "в меню \"Загрузка базы\", пункт 3"_cp866,
                                        "students (BSTUD)"};
constexpr RecoveryFile kRecoveryFiles[] = {kApplicantRecovery, kStudentRecovery};

// A path from the environment (the home directory) may hold anything: it goes to standard
// error with its control bytes shown as "?".
std::string printable(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

// The directory part of a path with its final "/", or "" for a bare name.
std::string_view directory_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Saves `base` under the first name of `file` that takes it; the line for standard error,
// or nullopt when it went to the file's own name.
template <class Record>
std::optional<std::string> save_somewhere(const Base<Record>& base, const RecoveryFile& file,
                                          FileLayer& layer) {
  std::optional<FileStatus> failed;
  std::string failed_place;
  bool first = true;
  for (const std::string& path : recovery_names(file.name, layer)) {
    const bool own_name = std::exchange(first, false);
    // A write that failed in a directory fails for its other names too (it is not
    // writable, or its disk is full): on to the next place.
    if (failed && directory_of(path) == failed_place) continue;
    const FileStatus status = base_save_own_file(base, path, layer);
    if (status.ok()) {
      if (own_name) return std::nullopt;
      return "applicants: the unsaved " + std::string(file.records) + " are in " + printable(path) +
             ", not in " + std::string(file.name);
    }
    // The name is taken by something not this user's to replace: on to the next name.
    if (status.error == err::kFileOpen && status.os_error == EEXIST) continue;
    failed_place = directory_of(status.file);
    failed = status;
  }
  std::string line = "applicants: the unsaved " + std::string(file.records) +
                     " could not be written to " + std::string(file.name) +
                     " or any other recovery name";
  if (failed) line += " (" + printable(failed->file) + ": " + command_line_reason(*failed) + ")";
  return line;
}

template <class Record>
void save_if_changed(const Base<Record>& base, const RecoveryFile& file, const FileLedger& ledger,
                     FileLayer& layer, std::vector<std::string>& lines) {
  if (base.empty() || !ledger.changed(base)) return;
  if (auto line = save_somewhere(base, file, layer)) lines.push_back(std::move(*line));
}

bool newer_than_data_file(const FileInfo& recovery, const RecoveryFile& file, FileLayer& layer) {
  const std::string data_file(file.data_file);
  FileInfo data;
  return !file_exists(data_file, layer) || layer.status(data_file, data) != 0 ||
         recovery.identity.modified > data.identity.modified;
}

void announce(Console& console, const RecoveryFile& file, std::string_view name) {
  const std::string_view lead = "записаны в файл"_cp866;
  Notice notice(console, kRecoveryWindow);
  notice.line({0, NoticeLine::kCentred, "Несохраненные данные прошлой работы"_cp866});
  int row = 1;
  if (lead.size() + 1 + name.size() <=
      static_cast<std::size_t>(interior_of(kRecoveryWindow).width)) {
    notice.line({row++, NoticeLine::kCentred, std::string(lead) + " " + std::string(name)});
  } else {
    // A name from the home directory is long: on a row of its own.
    notice.line({row++, NoticeLine::kCentred, lead}).line({row++, NoticeLine::kCentred, name});
  }
  notice.line({row++, NoticeLine::kCentred, "Их можно загрузить под этим именем"_cp866})
      .line({row, NoticeLine::kCentred, file.load_choice})
      .press_any_key(5)
      .close_on_key();
}

}  // namespace

std::vector<std::string> recovery_names(std::string_view name, FileLayer& layer) {
  std::vector<std::string> places{std::string()};
  std::string home = layer.home_directory();
  if (!home.empty()) places.push_back(home.back() == '/' ? home : home + "/");
  std::vector<std::string> names;
  for (const std::string& place : places) {
    names.push_back(place + std::string(name));
    for (int i = 1; i <= kOtherRecoveryNames; ++i) {
      names.push_back(place + std::string(name) + "." + std::to_string(i));
    }
  }
  return names;
}

std::vector<std::string> save_for_recovery(const Bases& bases, const FileLedger& ledger,
                                           FileLayer& layer) noexcept {
  std::vector<std::string> lines;
  // Each base on its own: memory that runs out for one may still do for the other.
  try {
    save_if_changed(bases.applicants, kApplicantRecovery, ledger, layer, lines);
  } catch (...) {
  }
  try {
    save_if_changed(bases.students, kStudentRecovery, ledger, layer, lines);
  } catch (...) {
  }
  return lines;
}

void announce_recovery_files(Console& console, FileLayer& layer) {
  std::vector<FileIdentity> shown;  // the home directory may be the current one
  for (const RecoveryFile& file : kRecoveryFiles) {
    for (const std::string& path : recovery_names(file.name, layer)) {
      FileInfo info;
      if (layer.link_status(path, info) != 0 || !info.regular() || info.owner != layer.user_id() ||
          !newer_than_data_file(info, file, layer)) {
        continue;
      }
      const auto same = [&](const FileIdentity& id) {
        return id.device == info.identity.device && id.inode == info.identity.inode;
      };
      if (std::find_if(shown.begin(), shown.end(), same) != shown.end()) continue;
      shown.push_back(info.identity);
      announce(console, file, cp866::from_utf8(path));
    }
  }
}

}  // namespace applicants
