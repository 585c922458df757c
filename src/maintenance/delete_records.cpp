#include "maintenance/delete_records.hpp"

namespace abit {

void delete_records(Console&, ApplicantBase&) {}

}  // namespace abit
