#pragma once
// The applicant table's columns after its id: the record's version, then each field of the
// applicant record under its own name, in the order of the record's field list. Both back
// ends build their statements and read their rows from here, so a field added to the list
// is a column of the table with no word of SQL written for it.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/records.hpp"

namespace applicants::store {

// The columns: the version, then one per field.
inline constexpr int kApplicantColumns = static_cast<int>(kFieldCount<ApplicantRecord>) + 1;

// "version, number, ...": each column's name after `prefix` (a table's alias with its dot).
inline std::string applicant_column_names(std::string_view prefix = {}) {
  std::string out(prefix);
  out += "version";
  for_each_field<ApplicantRecord>([&](auto i) {
    out += ", ";
    out += prefix;
    out += kField<ApplicantRecord, i>.name;
  });
  return out;
}

// The column types of one back end's SQL.
struct ColumnTypes {
  std::string_view version;
  std::string_view int16;
  std::string_view text;
};

inline std::string_view column_type(const ColumnTypes& types, FieldType type) {
  return type == FieldType::kText ? types.text : types.int16;
}

// The columns' definitions in a CREATE TABLE, one a line, each "  name TYPE NOT NULL", with
// commas between.
inline std::string applicant_column_definitions(const ColumnTypes& types) {
  std::string out = "  version ";
  out += types.version;
  out += " NOT NULL";
  for_each_field<ApplicantRecord>([&](auto i) {
    out += ",\n  ";
    out += kField<ApplicantRecord, i>.name;
    out += ' ';
    out += column_type(types, kField<ApplicantRecord, i>.type);
    out += " NOT NULL";
  });
  return out;
}

// "?1, ?2, ..." or "$1, $2, ...": the placeholders of the columns, numbered from 1; with
// `types`, each cast to its column's type ("$1::bigint, $2::smallint, ...").
inline std::string applicant_placeholders(char mark, const ColumnTypes* types = nullptr) {
  std::string out;
  int k = 0;
  auto add = [&](std::string_view type) {
    if (k > 0) out += ", ";
    out += mark;
    out += std::to_string(++k);
    if (types) {
      out += "::";
      out += type;
    }
  };
  add(types ? types->version : std::string_view{});
  for_each_field<ApplicantRecord>([&](auto i) {
    add(types ? column_type(*types, kField<ApplicantRecord, i>.type) : std::string_view{});
  });
  return out;
}

}  // namespace applicants::store
