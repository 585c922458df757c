#pragma once
// The two record kinds. Integers are 16-bit signed; texts are CP866 bytes without NUL.
// Records are plain values: copies are independent of the bases.

#include <cstdint>
#include <string>

namespace abit {

struct FullName {
  std::string surname;
  std::string first_name;
  std::string patronymic;
  friend bool operator==(const FullName&, const FullName&) = default;
};

struct ExamMarks {
  std::int16_t mark1 = 0;
  std::int16_t mark2 = 0;
  std::int16_t mark3 = 0;
  friend bool operator==(const ExamMarks&, const ExamMarks&) = default;
};

struct ApplicantRecord {
  std::int16_t number = 0;
  FullName full_name;
  std::string sex;
  std::int16_t sheet_number = 0;
  ExamMarks marks;
  friend bool operator==(const ApplicantRecord&, const ApplicantRecord&) = default;
};

struct StudentRecord {
  std::int16_t number = 0;
  FullName full_name;
  std::int16_t sheet_number = 0;
  std::int16_t total = 0;
  friend bool operator==(const StudentRecord&, const StudentRecord&) = default;
};

// Adds 16-bit values the way the record arithmetic does: modulo 65536, without the
// undefined behaviour of a signed overflow.
constexpr std::int16_t add16(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) +
                                                              static_cast<std::uint16_t>(b)));
}

}  // namespace abit
