#include "files/recovery.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "base/data_files.hpp"
#include "base/error_numbers.hpp"
#include "base/record_format.hpp"
#include "console/message_windows.hpp"
#include "console/notice.hpp"
#include "console/store_windows.hpp"
#include "files/load_save.hpp"
#include "text/cp866.hpp"

namespace applicants {
using namespace literals;
namespace {

constexpr WindowSpec kRecoveryWindow{18, colours::kError, "Предупреждение"_cp866, kMessageRect};

// A recovery file and the load-menu choice for its base.
struct RecoveryFile {
  std::string_view name;
  std::string_view load_choice;
};

constexpr RecoveryFile kApplicantRecovery{kApplicantRecoveryFile,
                                          "в меню \"Загрузка базы\", пункт 1"_cp866};
constexpr RecoveryFile kStudentRecovery{kStudentRecoveryFile,
                                        "в меню \"Загрузка базы\", пункт 3"_cp866};
constexpr RecoveryFile kRecoveryFiles[] = {kApplicantRecovery, kStudentRecovery};

// The directory part of a path with its final "/", or "" for a bare name.
std::string_view directory_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Where a write of kept work went: the path written, or ""; the last failure met on the way.
struct WrittenSomewhere {
  std::string path;
  std::optional<FileStatus> failed;
};

// Tries `write` (a path -> FileStatus) on the free names of `name` in turn.
template <class Write>
WrittenSomewhere write_somewhere(std::string_view name, FileLayer& layer, Write&& write) {
  std::optional<FileStatus> failed;
  std::string failed_place;
  for (const std::string& path : recovery_names(name, layer)) {
    // A write that failed in a directory fails for its other names too (it is not
    // writable, or its disk is full): on to the next place.
    if (failed && directory_of(path) == failed_place) continue;
    const FileStatus status = write(path);
    if (status.ok()) return {path, failed};
    // The name is taken (another recovery, or something planted): on to the next name.
    if (status.error == err::kFileOpen && status.os_error == EEXIST) continue;
    failed_place = directory_of(status.file);
    failed = status;
  }
  return {"", failed};
}

// Saves `base` under the first free name of `file`.
template <class Record>
KeptWork save_somewhere(const Base<Record>& base, const RecoveryFile& file, FileLayer& layer) {
  WrittenSomewhere written = write_somewhere(
      file.name, layer, [&](const std::string& p) { return base_save_new_file(base, p, layer); });
  return KeptWork{file.name, std::move(written.path), std::move(written.failed), false};
}

template <class Record>
void save_if_changed(const Base<Record>& base, const RecoveryFile& file, const FileLedger& ledger,
                     FileLayer& layer, std::vector<KeptWork>& kept) {
  if (base.empty() || !ledger.changed(base)) return;
  kept.push_back(save_somewhere(base, file, layer));
}

template <class Record>
void keep(const Base<Record>& base, const RecoveryFile& file, FileLedger& ledger,
          FileLayer& layer) noexcept {
  try {
    std::vector<KeptWork> kept;
    save_if_changed(base, file, ledger, layer, kept);
    for (auto& k : kept) ledger.note_kept(std::move(k));
  } catch (...) {
  }
}

// Whether the name `path` itself is a regular file of this user's: the only kind of file
// found under a recovery name that is this user's work.
bool own_file(const std::string& path, FileLayer& layer, FileInfo& info) {
  const FileResult<FileInfo> status = layer.link_status(path);
  if (!status.ok()) return false;
  info = status.value;
  return info.regular() && info.owner == layer.user_id();
}

// The warning window: `what` on its first row, the file named below it, then `advice`.
void announce(Console& console, std::string_view what, std::string_view name,
              std::string_view advice_first, std::string_view advice_second) {
  const std::string_view lead = "записаны в файл"_cp866;
  Notice notice(console, kRecoveryWindow);
  notice.line({0, NoticeLine::kCentred, what});
  int row = 1;
  if (lead.size() + 1 + name.size() <=
      static_cast<std::size_t>(interior_of(kRecoveryWindow).width)) {
    notice.line({row++, NoticeLine::kCentred, std::string(lead) + " " + std::string(name)});
  } else {
    // A name from the home directory is long: on a row of its own.
    notice.line({row++, NoticeLine::kCentred, lead}).line({row++, NoticeLine::kCentred, name});
  }
  notice.line({row++, NoticeLine::kCentred, advice_first})
      .line({row, NoticeLine::kCentred, advice_second})
      .press_any_key(5)
      .close_on_key();
}

void announce(Console& console, const RecoveryFile& file, std::string_view name, bool shared) {
  // The load menu's choice would replace the shared list with them.
  const bool replaces_shared = shared && file.name == kApplicantRecoveryFile;
  announce(console, "Несохраненные данные прошлой работы"_cp866, name,
           "Их можно загрузить под этим именем"_cp866,
           replaces_shared ? "в программе без общей базы"_cp866 : file.load_choice);
}

void announce_changes(Console& console, std::string_view name) {
  announce(console, "Изменения общей базы"_cp866, name, "Они будут предложены при"_cp866,
           "запуске с той же общей базой"_cp866);
}

// The changes file: CP866 lines ending in CR LF. A head line and the store's name, then per
// change a line of its kind, token, id and version (and for a replacement of the whole list
// the number of records), followed by its records' lines; an end line last, so a file cut
// short is told from a whole one.
constexpr std::string_view kChangesHead = "applicants waiting changes 1";
constexpr std::string_view kChangesEnd = "end";

using Kind = ApplicantList::WaitingChange::Kind;
constexpr std::pair<Kind, std::string_view> kKindNames[] = {
    {Kind::kAppend, "append"},
    {Kind::kReplace, "edit"},
    {Kind::kRemove, "remove"},
    {Kind::kReplaceAll, "all"},
};

std::string changes_text(const ApplicantList& list) {
  std::string out;
  const auto line = [&](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  line(kChangesHead);
  line("store " + list.store()->name());
  for (const auto& c : list.waiting_changes()) {
    const auto kind = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                   [&](const auto& k) { return k.first == c.kind; });
    std::string head = std::string(kind->second) + " " + c.token + " " + std::to_string(c.id) +
                       " " + std::to_string(c.version);
    if (c.kind == Kind::kReplaceAll) head += " " + std::to_string(c.records.size());
    line(head);
    if (c.kind == Kind::kAppend || c.kind == Kind::kReplace) line(format_record_line(c.record));
    for (const auto& r : c.records) line(format_record_line(r));
  }
  line(kChangesEnd);
  return out;
}

// `bytes` as a new file under the name `path`, which it takes only where nothing has it.
FileStatus write_new_file(const std::string& path, std::string_view bytes, FileLayer& layer) {
  if (layer.link_status(path).ok()) return FileStatus::failure(path, err::kFileOpen, EEXIST);
  const FileResult<TempFile> made = layer.create_temp(path);
  if (!made.ok()) return FileStatus::failure(path, err::kFileOpen, made.error);
  OpenFile& file = *made.value.file;
  const std::string& temp = made.value.path;
  int error = write_all(file, bytes);
  if (error == 0) error = file.sync();
  const int close_error = file.close();
  if (error == 0) error = close_error;
  if (error != 0) {
    layer.remove(temp);
    return FileStatus::failure(path, err::kWriteFailed, error);
  }
  if (const int e = layer.rename_new(temp, path)) {
    layer.remove(temp);
    return FileStatus::failure(path, err::kFileOpen, e);
  }
  layer.sync_directory_of(path);
  FileStatus ok;
  ok.file = path;
  return ok;
}

std::optional<std::string> read_whole(const std::string& path, FileLayer& layer) {
  const FileLayer::Opened file = layer.open_read(path);
  if (!file.ok()) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (;;) {
    const FileResult<std::size_t> got = file.value->read(buffer, sizeof buffer);
    if (!got.ok()) {
      file.value->close();
      return std::nullopt;
    }
    if (got.value == 0) break;
    out.append(buffer, got.value);
  }
  file.value->close();
  return out;
}

template <class Number>
bool number_of(std::string_view text, Number& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const auto space = line.find(' ');
    words.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return words;
}

// The file's lines, each ended by CR LF; none when the last is cut short.
std::optional<std::vector<std::string_view>> crlf_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find("\r\n");
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

// Reads the lines one by one, a record line where a change carries records.
class LineCursor {
 public:
  explicit LineCursor(const std::vector<std::string_view>& lines) : lines_(lines) {}

  std::optional<std::string_view> next() {
    if (at_ == lines_.size()) return std::nullopt;
    return lines_[at_++];
  }

  bool record(ApplicantRecord& r) {
    const auto line = next();
    return line && !parse_record_line(*line, r);
  }

  std::size_t count() const { return lines_.size(); }
  bool used_up() const { return at_ == lines_.size(); }

 private:
  const std::vector<std::string_view>& lines_;
  std::size_t at_ = 0;
};

// The records a change carries, read from the lines after its own.
bool read_change_records(const std::vector<std::string_view>& words, LineCursor& cursor,
                         ApplicantList::WaitingChange& c) {
  if (c.kind == Kind::kReplaceAll) {
    std::size_t count = 0;
    if (words.size() != 5 || !number_of(words[4], count) || count > cursor.count()) return false;
    c.records.resize(count);
    return std::all_of(c.records.begin(), c.records.end(),
                       [&](ApplicantRecord& r) { return cursor.record(r); });
  }
  return words.size() == 4 && (c.kind == Kind::kRemove || cursor.record(c.record));
}

// One change: its line "KIND TOKEN ID VERSION [COUNT]", then any records it carries.
std::optional<ApplicantList::WaitingChange> parse_change(std::string_view line,
                                                         LineCursor& cursor) {
  const auto words = words_of(line);
  if (words.size() < 4) return std::nullopt;
  const auto kind = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                 [&](const auto& k) { return k.second == words[0]; });
  if (kind == std::end(kKindNames)) return std::nullopt;
  ApplicantList::WaitingChange c;
  c.kind = kind->first;
  c.token = std::string(words[1]);
  if (c.token.empty() || !number_of(words[2], c.id) || !number_of(words[3], c.version)) {
    return std::nullopt;
  }
  if (!read_change_records(words, cursor, c)) return std::nullopt;
  return c;
}

std::optional<WaitingChanges> parse_changes(std::string_view text) {
  const auto lines = crlf_lines(text);
  if (!lines) return std::nullopt;
  LineCursor cursor(*lines);
  WaitingChanges out;
  const auto head = cursor.next();
  const auto store = cursor.next();
  if (!head || *head != kChangesHead || !store || !store->starts_with("store ")) {
    return std::nullopt;
  }
  out.store = std::string(store->substr(6));
  for (;;) {
    const auto line = cursor.next();
    if (!line) return std::nullopt;
    if (*line == kChangesEnd) break;
    auto change = parse_change(*line, cursor);
    if (!change) return std::nullopt;
    out.changes.push_back(std::move(*change));
  }
  if (!cursor.used_up()) return std::nullopt;
  return out;
}

// Whether to commit now the `count` changes an earlier run could not.
bool ask_commit_changes(Console& console, std::size_t count) {
  const std::string what =
      std::string("не внесены в общую базу ("_cp866) + std::to_string(count) + ")";
  const NoticeLine question[] = {
      {0, NoticeLine::kCentred, "Изменения прошлой работы"_cp866},
      {1, NoticeLine::kCentred, what},
      {2, NoticeLine::kCentred, "Внести их сейчас?"_cp866},
  };
  return ask_yes_no(console, question);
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

std::vector<KeptWork> save_for_recovery(const Bases& bases, const FileLedger& ledger,
                                        FileLayer& layer) noexcept {
  std::vector<KeptWork> kept;
  // Each base on its own: memory that runs out for one may still do for the other.
  try {
    save_if_changed(bases.applicants, kApplicantRecovery, ledger, layer, kept);
  } catch (...) {
  }
  try {
    save_if_changed(bases.students, kStudentRecovery, ledger, layer, kept);
  } catch (...) {
  }
  return kept;
}

void keep_before_clearing(const ApplicantBase& base, FileLedger& ledger,
                          FileLayer& layer) noexcept {
  keep(base, kApplicantRecovery, ledger, layer);
}

void keep_before_clearing(const StudentBase& base, FileLedger& ledger, FileLayer& layer) noexcept {
  keep(base, kStudentRecovery, ledger, layer);
}

std::optional<KeptWork> save_waiting_changes(const ApplicantList& list, FileLayer& layer) noexcept {
  if (list.waiting() == 0 || !list.has_store()) return std::nullopt;
  KeptWork kept{kChangesRecoveryFile, {}, {}, false};
  try {
    const std::string text = changes_text(list);
    WrittenSomewhere written =
        write_somewhere(kChangesRecoveryFile, layer,
                        [&](const std::string& p) { return write_new_file(p, text, layer); });
    kept.path = std::move(written.path);
    kept.failed = std::move(written.failed);
  } catch (...) {
    kept.path.clear();
    kept.out_of_memory = true;
  }
  return kept;
}

std::optional<WaitingChanges> read_waiting_changes(const std::string& path, FileLayer& layer) {
  const auto text = read_whole(path, layer);
  if (!text) return std::nullopt;
  return parse_changes(*text);
}

namespace {

// Calls `visit(path)` for each of the user's own recovery files of `name`, once a file: the
// home directory may be the current one, so that two names are one file. `seen` holds the
// files already visited.
template <class Visit>
void for_each_own(std::string_view name, FileLayer& layer, std::vector<FileIdentity>& seen,
                  const Visit& visit) {
  for (const std::string& path : recovery_names(name, layer)) {
    FileInfo info;
    if (!own_file(path, layer, info)) continue;
    const auto same = [&](const FileIdentity& id) {
      return id.device == info.identity.device && id.inode == info.identity.inode;
    };
    if (std::find_if(seen.begin(), seen.end(), same) != seen.end()) continue;
    seen.push_back(info.identity);
    visit(path);
  }
}

}  // namespace

std::vector<std::string> offer_waiting_changes(Console& console, ApplicantList& list,
                                               FileLayer& layer) {
  std::vector<std::string> taken;
  if (!list.has_store()) return taken;
  std::vector<FileIdentity> seen;
  for_each_own(kChangesRecoveryFile, layer, seen, [&](const std::string& path) {
    auto file = read_waiting_changes(path, layer);
    // Another store's changes wait for a start on that store.
    if (!file || file->store != list.store()->name() || file->changes.empty()) return;
    if (!ask_commit_changes(console, file->changes.size())) return;
    switch (list.resume(std::move(file->changes))) {
      case ApplicantList::Outcome::kConflict: report_conflict(console); break;
      case ApplicantList::Outcome::kNoRight: report_no_right(console); break;
      case ApplicantList::Outcome::kKept: report_no_link(console, list.cause()); break;
      case ApplicantList::Outcome::kDone: report_done(console); break;
    }
    if (list.waiting() == 0) {
      layer.remove(path);
    } else {
      taken.push_back(path);
    }
  });
  return taken;
}

void announce_recovery_files(Console& console, bool shared, FileLayer& layer) {
  std::vector<FileIdentity> shown;
  const auto each_own = [&](std::string_view name, const auto& show) {
    for_each_own(name, layer, shown,
                 [&](const std::string& path) { show(cp866::from_utf8(path)); });
  };
  for (const RecoveryFile& file : kRecoveryFiles) {
    each_own(file.name, [&](std::string_view path) { announce(console, file, path, shared); });
  }
  // A shared store's changes wait for a start on that store, which offers them; one without
  // a store only says where they are.
  if (shared) return;
  each_own(kChangesRecoveryFile, [&](std::string_view path) { announce_changes(console, path); });
}

}  // namespace applicants
