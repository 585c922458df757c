#pragma once
// Applicants the list, store, file and program tests start from. (The maintenance tests
// keep their own, of other numbers and marks.)

#include "support/harness.hpp"

namespace applicants::test {

inline const ApplicantRecord kIvanov =
    applicant(1, "Иванов", "Иван", "Иванович", "м", 101, 5, 4, 5);
inline const ApplicantRecord kPetrova =
    applicant(2, "Петрова", "Анна", "Сергеевна", "ж", 102, 3, 4, 5);
inline const ApplicantRecord kSidorov =
    applicant(3, "Сидоров", "Сидор", "Сидорович", "м", 103, 2, 2, 2);

}  // namespace applicants::test
