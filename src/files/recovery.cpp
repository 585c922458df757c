#include "files/recovery.hpp"

#include <string>

#include "base/data_files.hpp"
#include "console/notice.hpp"
#include "files/load_save.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
using namespace literals;
namespace {

constexpr WindowSpec kRecoveryWindow{18, colours::kError, "Предупреждение"_cp866, kMessageRect};

// A recovery file, the data file it stands beside, and the load-menu choice for its base.
struct RecoveryFile {
  std::string_view name;
  std::string_view data_file;
  std::string_view load_choice;
};

constexpr RecoveryFile kRecoveryFiles[] = {
    {kApplicantRecoveryFile, kApplicantFile, "в меню \"Загрузка базы\", пункт 1"_cp866},
    {kStudentRecoveryFile, kStudentFile, "в меню \"Загрузка базы\", пункт 3"_cp866},
};

template <class Record>
void save_if_changed(const Base<Record>& base, std::string_view file, const FileLedger& ledger,
                     FileLayer& layer) {
  if (base.empty() || !ledger.changed(base)) return;
  // The names are ASCII: the same bytes in CP866 and on the file system. Nobody is there to
  // be told of a failure.
  base_save(base, std::string(file), layer);
}

bool newer_than_its_data_file(const RecoveryFile& file, FileLayer& layer) {
  FileInfo recovery, data;
  if (layer.status(std::string(file.name), recovery) != 0 || !recovery.regular()) return false;
  return layer.status(std::string(file.data_file), data) != 0 ||
         recovery.identity.modified > data.identity.modified;
}

}  // namespace

void save_for_recovery(const Bases& bases, const FileLedger& ledger, FileLayer& layer) noexcept {
  // Each base on its own: memory that runs out for one may still do for the other.
  try {
    save_if_changed(bases.applicants, kApplicantRecoveryFile, ledger, layer);
  } catch (...) {
  }
  try {
    save_if_changed(bases.students, kStudentRecoveryFile, ledger, layer);
  } catch (...) {
  }
}

void announce_recovery_files(Console& console, FileLayer& layer) {
  for (const RecoveryFile& file : kRecoveryFiles) {
    if (!newer_than_its_data_file(file, layer)) continue;
    const std::string where = std::string("записаны в файл "_cp866) + std::string(file.name);
    Notice(console, kRecoveryWindow)
        .line({0, NoticeLine::kCentred, "Несохраненные данные прошлой работы"_cp866})
        .line({1, NoticeLine::kCentred, where})
        .line({2, NoticeLine::kCentred, "Их можно загрузить под этим именем"_cp866})
        .line({3, NoticeLine::kCentred, file.load_choice})
        .press_any_key(5)
        .close_on_key();
  }
}

}  // namespace applicants
