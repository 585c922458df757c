#pragma once
// What the maintenance tests share: a few applicants, and a harness with the main window open
// that runs one command on typed keys.

#include <string_view>
#include <vector>

#include "list/applicant_list.hpp"
#include "support/harness.hpp"
#include "text/cp866.hpp"

namespace applicants::test {

inline const ApplicantRecord kPetrov = applicant(
    "number"_f = 3, "surname"_f = "Петров", "first_name"_f = "Пётр", "patronymic"_f = "Петрович",
    "sex"_f = "м", "sheet_number"_f = 301, "mark1"_f = 4, "mark2"_f = 4, "mark3"_f = 4);
inline const ApplicantRecord kIvanov = applicant(
    "number"_f = 7, "surname"_f = "Иванов", "first_name"_f = "Иван", "patronymic"_f = "Иванович",
    "sex"_f = "м", "sheet_number"_f = 345, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 3);
inline const ApplicantRecord kOrlova = applicant(
    "number"_f = 9, "surname"_f = "Орлова", "first_name"_f = "Ольга", "patronymic"_f = "Олеговна",
    "sex"_f = "ж", "sheet_number"_f = 900, "mark1"_f = 3, "mark2"_f = 5, "mark3"_f = 5);

struct MaintenanceSession {
  using Command = void (*)(Console&, ApplicantList&);

  MaintenanceSession(Command command, const std::vector<ApplicantRecord>& base)
      : command_(command) {
    using namespace literals;
    h.console.open_window({1, {0x1A, 0x5E}, "СПИСОК АБИТУРЬЕНТОВ"_cp866, {0, 0, 25, 80}});
    for (const auto& r : base) base_append(h.bases.applicants, r);
  }
  // Runs the command on `keys`; true when it returned, false when it waits for more keys.
  bool run(std::string_view keys) {
    h.type(keys);
    return h.run([&] { command_(h.console, list); });
  }

  Harness h;
  // As the program makes it without a store.
  ApplicantList list{h.bases.applicants};

 private:
  Command command_;
};

}  // namespace applicants::test
