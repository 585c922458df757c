#pragma once
// The two record kinds, and views of them that point to their texts instead of owning
// them. Integers are 16-bit signed; texts are CP866 bytes without NUL. Records are plain
// values: copies are independent of the bases.

#include <cstdint>
#include <string>
#include <string_view>

namespace applicants {

// A record and its view have one shape: `Text` is std::string in a record, which owns its
// texts, and std::string_view in a view, which points to texts held elsewhere (in a base's
// storage, or in a record). A view is valid while what it points to does not change.
template <class Text>
struct BasicFullName {
  Text surname;
  Text first_name;
  Text patronymic;
  friend bool operator==(const BasicFullName&, const BasicFullName&) = default;
};

struct ExamMarks {
  std::int16_t mark1 = 0;
  std::int16_t mark2 = 0;
  std::int16_t mark3 = 0;
  friend bool operator==(const ExamMarks&, const ExamMarks&) = default;
};

template <class Text>
struct BasicApplicant {
  std::int16_t number = 0;
  BasicFullName<Text> full_name;
  Text sex;
  std::int16_t sheet_number = 0;
  ExamMarks marks;
  friend bool operator==(const BasicApplicant&, const BasicApplicant&) = default;
};

template <class Text>
struct BasicStudent {
  std::int16_t number = 0;
  BasicFullName<Text> full_name;
  std::int16_t sheet_number = 0;
  std::int16_t total = 0;
  friend bool operator==(const BasicStudent&, const BasicStudent&) = default;
};

using FullName = BasicFullName<std::string>;
using ApplicantRecord = BasicApplicant<std::string>;
using StudentRecord = BasicStudent<std::string>;
using FullNameView = BasicFullName<std::string_view>;
using ApplicantView = BasicApplicant<std::string_view>;
using StudentView = BasicStudent<std::string_view>;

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
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b)));
}

}  // namespace applicants
