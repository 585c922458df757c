#pragma once
// The two record kinds, and views of them that point to their texts instead of owning
// them. Integers are 16-bit signed; texts are CP866 bytes without NUL. Records are plain
// values: copies are independent of the bases.

#include <cstdint>
#include <string>
#include <string_view>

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

// The texts of a FullName, pointing into a base's storage or into a record.
struct FullNameView {
  std::string_view surname;
  std::string_view first_name;
  std::string_view patronymic;
};

// An applicant as it stands in a base, read in place. Valid while the base does not change.
struct ApplicantView {
  std::int16_t number = 0;
  FullNameView full_name;
  std::string_view sex;
  std::int16_t sheet_number = 0;
  ExamMarks marks;
};

// A student as it stands in a base, read in place. Valid while the base does not change.
struct StudentView {
  std::int16_t number = 0;
  FullNameView full_name;
  std::int16_t sheet_number = 0;
  std::int16_t total = 0;
};

// A view's record: its texts copied. `out` keeps its texts' storage where it can.
inline void copy_to(const FullNameView& v, FullName& out) {
  out.surname.assign(v.surname);
  out.first_name.assign(v.first_name);
  out.patronymic.assign(v.patronymic);
}

inline void copy_to(const ApplicantView& v, ApplicantRecord& out) {
  out.number = v.number;
  copy_to(v.full_name, out.full_name);
  out.sex.assign(v.sex);
  out.sheet_number = v.sheet_number;
  out.marks = v.marks;
}

inline void copy_to(const StudentView& v, StudentRecord& out) {
  out.number = v.number;
  copy_to(v.full_name, out.full_name);
  out.sheet_number = v.sheet_number;
  out.total = v.total;
}

// A record's view, pointing into the record.
inline FullNameView view_of(const FullName& n) { return {n.surname, n.first_name, n.patronymic}; }
inline ApplicantView view_of(const ApplicantRecord& r) {
  return {r.number, view_of(r.full_name), r.sex, r.sheet_number, r.marks};
}
inline StudentView view_of(const StudentRecord& r) {
  return {r.number, view_of(r.full_name), r.sheet_number, r.total};
}

// Adds 16-bit values the way the record arithmetic does: modulo 65536, without the
// undefined behaviour of a signed overflow.
constexpr std::int16_t add16(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) +
                                                              static_cast<std::uint16_t>(b)));
}

}  // namespace abit
