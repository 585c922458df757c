#include "console/fatal_error.hpp"

namespace applicants {

FatalError::FatalError(int number, std::string detail)
    : std::runtime_error("fatal error " + std::to_string(number)),
      number_(number),
      detail_(std::move(detail)) {}

int FatalError::position() const {
  const ErrorEntry* e = find_error(number_);
  return e ? e->position : 0;
}

}  // namespace applicants
