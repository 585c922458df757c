#pragma once
// The two record kinds, and views of them that point to their texts instead of owning
// them. Integers are 16-bit signed; texts are CP866 bytes without NUL. Records are plain
// values: copies are independent of the bases.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "text/cp866.hpp"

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

// Each record kind's fields, one list per kind in the order they stand in a data-file line,
// each with its name (the column of the tools' tables), its type, the compound of the line it
// stands in, and how to reach it in a record or its view. The packed records, the views, the
// readers and writers of a line, the comparisons and the screens' field order all follow
// these lists; adding a field means adding it to its struct above and to the list here, and
// the compiler then names each screen that must say where it goes.

enum class FieldType { kInt16, kText };

// Where a field stands in a line: directly in the record, or inside the compound фио or оцен
// (record_format.hpp).
enum class FieldGroup { kRecord, kFullName, kMarks };

// What a field usually holds, so that the compact form of a record (packed_record.hpp) can
// keep it in a few bits: an integer in low..high, or a text that is one of a few values. Any
// other value is stored all the same, in a wider form. A field with neither holds anything.
struct Usually {
  int low = 0;
  int high = -1;  // no range when below low
  std::array<std::string_view, 4> texts = {};
  std::size_t text_count = 0;

  constexpr bool range() const { return high >= low; }
  constexpr bool few_texts() const { return text_count > 0; }
  // The values the compact form tells apart.
  constexpr int values() const { return range() ? high - low + 1 : static_cast<int>(text_count); }
};

// What a field means to the sums the system makes of a record: an exam mark, or the total of
// the exam marks (the student's, built from the applicant's).
enum class FieldRole { kPlain, kExamMark, kExamTotal };

// Whether the web view's public pages, open to anyone, show a field: only one that tells
// nothing of who the person is.
enum class FieldShown { kToStaff, kToAll };

// A field's name differs by format. `name` is the column of the tools' tables, the CSV
// header, the store and the web view's queries, and (translated) the workbook's header; the
// tools hand the names given to the field makers below to gettext, which finds them here.
// `heading` heads its column on the web view's pages (UTF-8).
template <class Get>
struct Field {
  std::string_view name;
  std::string_view heading;
  FieldType type;
  FieldGroup group;
  Usually usually;
  FieldRole role;
  FieldShown shown;
  Get get;  // `get(record)` is a reference to the field, for a record or a view, const or not
};

template <class Get>
constexpr Field<Get> int_field(std::string_view name, std::string_view heading, FieldGroup group,
                               Get get, Usually usually = {}, FieldRole role = FieldRole::kPlain,
                               FieldShown shown = FieldShown::kToStaff) {
  return {name, heading, FieldType::kInt16, group, usually, role, shown, get};
}
template <class Get>
constexpr Field<Get> text_field(std::string_view name, std::string_view heading, FieldGroup group,
                                Get get, Usually usually = {}) {
  return {name,    heading,           FieldType::kText,     group,
          usually, FieldRole::kPlain, FieldShown::kToStaff, get};
}

// Marks are 2 to 5 on the usual scale; a total of three fits a byte from 0. The sexes as
// usually typed, small letters and capitals.
inline constexpr Usually kUsualMark{.low = 2, .high = 5};
inline constexpr Usually kUsualTotal{.low = 0, .high = 255};
inline constexpr Usually kUsualSex = [] {
  using namespace literals;
  return Usually{.texts = {"м"_cp866, "ж"_cp866, "М"_cp866, "Ж"_cp866}, .text_count = 4};
}();

template <class Get>
constexpr Field<Get> exam_mark_field(std::string_view name, std::string_view heading, Get get) {
  return int_field(name, heading, FieldGroup::kMarks, get, kUsualMark, FieldRole::kExamMark,
                   FieldShown::kToAll);
}

// The fields both kinds begin with: the number and the full name.
inline constexpr auto kNumberAndName = std::make_tuple(
    int_field(
        "number", "№", FieldGroup::kRecord, [](auto& r) -> auto& { return r.number; }),
    text_field(
        "surname", "Фамилия", FieldGroup::kFullName,
        [](auto& r) -> auto& { return r.full_name.surname; }),
    text_field(
        "first_name", "Имя", FieldGroup::kFullName,
        [](auto& r) -> auto& { return r.full_name.first_name; }),
    text_field(
        "patronymic", "Отчество", FieldGroup::kFullName,
        [](auto& r) -> auto& { return r.full_name.patronymic; }));

// The sheet number, which both kinds hold: it tells who a record is only to the office.
inline constexpr auto kSheetNumberField = int_field(
    "sheet_number", "Номер листа", FieldGroup::kRecord,
    [](auto& r) -> auto& { return r.sheet_number; }, {}, FieldRole::kPlain, FieldShown::kToAll);

inline constexpr auto kApplicantFields = std::tuple_cat(
    kNumberAndName,
    std::make_tuple(
        text_field(
            "sex", "Пол", FieldGroup::kRecord, [](auto& r) -> auto& { return r.sex; }, kUsualSex),
        kSheetNumberField,
        exam_mark_field(
            "mark1", "1 экз", [](auto& r) -> auto& { return r.marks.mark1; }),
        exam_mark_field(
            "mark2", "2 экз", [](auto& r) -> auto& { return r.marks.mark2; }),
        exam_mark_field(
            "mark3", "3 экз", [](auto& r) -> auto& { return r.marks.mark3; })));

// The student's total of the exam marks.
inline constexpr auto kTotalField = int_field(
    "total", "Сумма", FieldGroup::kRecord, [](auto& r) -> auto& { return r.total; }, kUsualTotal,
    FieldRole::kExamTotal, FieldShown::kToAll);

inline constexpr auto kStudentFields =
    std::tuple_cat(kNumberAndName, std::make_tuple(kSheetNumberField, kTotalField));

namespace fields_detail {
template <class R>
struct Of;
template <class Text>
struct Of<BasicApplicant<Text>> {
  static constexpr const auto& list = kApplicantFields;
};
template <class Text>
struct Of<BasicStudent<Text>> {
  static constexpr const auto& list = kStudentFields;
};
}  // namespace fields_detail

// The field list of a record kind, given as the record or its view.
template <class R>
inline constexpr const auto& kFieldsOf = fields_detail::Of<std::remove_cvref_t<R>>::list;

template <class R>
inline constexpr std::size_t kFieldCount =
    std::tuple_size_v<std::remove_cvref_t<decltype(kFieldsOf<R>)>>;

// Field `I` of the kind of `R`.
template <class R, std::size_t I>
inline constexpr const auto& kField = std::get<I>(kFieldsOf<R>);

// Calls `f(std::integral_constant<std::size_t, I>{})` for each field in order.
template <class R, class F>
constexpr void for_each_field(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}), ...);
  }
  (std::make_index_sequence<kFieldCount<R>>{});
}

// The same while `f` returns true; false when one did not.
template <class R, class F>
constexpr bool all_fields(F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (f(std::integral_constant<std::size_t, I>{}) && ...);
  }
  (std::make_index_sequence<kFieldCount<R>>{});
}

// Field `I` of `r`.
template <std::size_t I, class R>
constexpr auto& field(R& r) {
  return kField<std::remove_cv_t<R>, I>.get(r);
}

// The fields of `type` of the kind of `R`; and the place of field `I` among those of its type.
template <class R>
constexpr int field_count(FieldType type) {
  int n = 0;
  for_each_field<R>([&](auto i) { n += kField<R, i>.type == type; });
  return n;
}
template <class R, std::size_t I>
constexpr int kSlot = [] {
  int n = 0;
  for_each_field<R>([&](auto i) { n += i < I && kField<R, i>.type == kField<R, I>.type; });
  return n;
}();

// A record's fields in the order a base stores them: the integers in list order, then the
// texts in list order; its texts point elsewhere, as a view's do. The form in which a base
// decodes its records in bulk; stored_field<I> is field I in it.
template <class R>
struct StoredFields {
  std::int16_t ints[field_count<R>(FieldType::kInt16)];
  std::string_view texts[field_count<R>(FieldType::kText)];
};
template <std::size_t I, class R, class F>
constexpr auto& stored_field(F& f) {
  if constexpr (kField<R, I>.type == FieldType::kText) {
    return f.texts[kSlot<R, I>];
  } else {
    return f.ints[kSlot<R, I>];
  }
}

// The view of stored fields `f`.
template <class View, class R>
View view_of_stored(const StoredFields<R>& f) {
  View v;
  for_each_field<View>([&](auto i) { field<i>(v) = stored_field<i, R>(f); });
  return v;
}

// The field named `name`, or the field count when there is none.
template <class R>
constexpr std::size_t field_index(std::string_view name) {
  std::size_t found = kFieldCount<R>;
  for_each_field<R>([&](auto i) {
    if (found == kFieldCount<R> && kField<R, i>.name == name) found = i;
  });
  return found;
}

// Whether `names` (or the `field` members of its elements) are the names of the fields of
// `R` in order, the first `skip` left out: a screen that shows or asks the fields declares
// them this way, and a static_assert on it fails when the list gains, loses or reorders a
// field.
template <class R, class Names>
constexpr bool names_fields(const Names& names, std::size_t skip = 0) {
  if (std::size(names) + skip != kFieldCount<R>) return false;
  std::size_t i = skip;
  for (const auto& n : names) {
    std::string_view name;
    if constexpr (requires { n.field; }) {
      name = n.field;
    } else {
      name = n;
    }
    if (field_index<R>(name) != i++) return false;
  }
  return true;
}

namespace fields_detail {
// Every field reaches a member of its own: setting one through the list changes no other.
template <class View>
constexpr bool reaches_distinct_members() {
  return all_fields<View>([](auto i) {
    View v{};
    if constexpr (kField<View, i>.type == FieldType::kText) {
      field<i>(v) = "x";
    } else {
      field<i>(v) = 1;
    }
    return all_fields<View>([&](auto j) {
      if constexpr (j == i) return true;
      return field<j>(v) == std::remove_cvref_t<decltype(field<j>(v))>{};
    });
  });
}
}  // namespace fields_detail

static_assert(fields_detail::reaches_distinct_members<BasicApplicant<std::string_view>>());
static_assert(fields_detail::reaches_distinct_members<BasicStudent<std::string_view>>());
namespace fields_detail {
// Converts to any member type, to count the members of an aggregate (unevaluated only).
struct AnyMember {
  template <class T>
  operator T() const;  // NOLINT(google-explicit-constructor)
};
template <class T, class... Members>
constexpr std::size_t member_count() {
  if constexpr (requires { T{Members{}..., AnyMember{}}; }) {
    return member_count<T, Members..., AnyMember>();
  } else {
    return sizeof...(Members);
  }
}
// The members of a record struct the list accounts for: a field of the record's own, or the
// compound a field stands in, or, for a compound's struct, its fields.
template <class R>
constexpr std::size_t listed_members(FieldGroup of) {
  std::size_t n = 0;
  FieldGroup last = FieldGroup::kRecord;
  for_each_field<R>([&](auto i) {
    const FieldGroup g = kField<R, i>.group;
    if (of == FieldGroup::kRecord) {
      n += g == FieldGroup::kRecord || g != last;
    } else {
      n += g == of;
    }
    last = g;
  });
  return n;
}
}  // namespace fields_detail

// The record structs hold no member the lists leave out.
static_assert(fields_detail::member_count<ApplicantView>() ==
              fields_detail::listed_members<ApplicantView>(FieldGroup::kRecord));
static_assert(fields_detail::member_count<StudentView>() ==
              fields_detail::listed_members<StudentView>(FieldGroup::kRecord));
static_assert(fields_detail::member_count<FullNameView>() ==
              fields_detail::listed_members<ApplicantView>(FieldGroup::kFullName));
static_assert(fields_detail::member_count<FullNameView>() ==
              fields_detail::listed_members<StudentView>(FieldGroup::kFullName));
static_assert(fields_detail::member_count<ExamMarks>() ==
              fields_detail::listed_members<ApplicantView>(FieldGroup::kMarks));

// A view's record: its texts copied. `out` keeps its texts' storage where it can.
inline void copy_to(const FullNameView& v, FullName& out) {
  out.surname.assign(v.surname);
  out.first_name.assign(v.first_name);
  out.patronymic.assign(v.patronymic);
}

namespace fields_detail {
template <class View, class Record>
void copy_fields(const View& v, Record& out) {
  for_each_field<Record>([&](auto i) {
    if constexpr (kField<Record, i>.type == FieldType::kText) {
      field<i>(out).assign(field<i>(v));
    } else {
      field<i>(out) = field<i>(v);
    }
  });
}

}  // namespace fields_detail

inline void copy_to(const ApplicantView& v, ApplicantRecord& out) {
  fields_detail::copy_fields(v, out);
}
inline void copy_to(const StudentView& v, StudentRecord& out) {
  fields_detail::copy_fields(v, out);
}

// A record's view, pointing into the record.
inline FullNameView view_of(const FullName& n) { return {n.surname, n.first_name, n.patronymic}; }

namespace fields_detail {
template <class View, class Record>
View view_fields(const Record& r) {
  View v;
  for_each_field<Record>([&](auto i) { field<i>(v) = field<i>(r); });
  return v;
}

}  // namespace fields_detail

inline ApplicantView view_of(const ApplicantRecord& r) {
  return fields_detail::view_fields<ApplicantView>(r);
}
inline StudentView view_of(const StudentRecord& r) {
  return fields_detail::view_fields<StudentView>(r);
}

// Adds 16-bit values the way the record arithmetic does: modulo 65536, without the
// undefined behaviour of a signed overflow.
constexpr std::int16_t add16(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b)));
}

}  // namespace applicants
