#pragma once
// Applicants the list, store, file and program tests start from. (The maintenance tests
// keep their own, of other numbers and marks.)

#include "support/harness.hpp"

namespace applicants::test {

inline const ApplicantRecord kIvanov = applicant(
    "number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван", "patronymic"_f = "Иванович",
    "sex"_f = "м", "sheet_number"_f = 101, "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 5);
inline const ApplicantRecord kPetrova = applicant(
    "number"_f = 2, "surname"_f = "Петрова", "first_name"_f = "Анна", "patronymic"_f = "Сергеевна",
    "sex"_f = "ж", "sheet_number"_f = 102, "mark1"_f = 3, "mark2"_f = 4, "mark3"_f = 5);
inline const ApplicantRecord kSidorov = applicant(
    "number"_f = 3, "surname"_f = "Сидоров", "first_name"_f = "Сидор", "patronymic"_f = "Сидорович",
    "sex"_f = "м", "sheet_number"_f = 103, "mark1"_f = 2, "mark2"_f = 2, "mark3"_f = 2);

}  // namespace applicants::test
