// The tests' records are built by field name from the field lists: what a call leaves out is
// zero or empty, and a call that names a field wrongly stops its test instead of building
// another record.

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/harness.hpp"

namespace applicants {
namespace {

using test::applicant;
using test::FieldSetting;
using test::make_record;
using test::student;
using test::operator""_f;

TEST(FieldSettings, NamedFieldsAreSetAndTheRestAreZeroOrEmpty) {
  ApplicantRecord expected;
  expected.number = 7;
  expected.full_name.patronymic = cp866::from_utf8("Ильич");
  expected.marks.mark2 = -32768;
  EXPECT_EQ(applicant("mark2"_f = -32768, "patronymic"_f = "Ильич", "number"_f = 7), expected);
  EXPECT_EQ(applicant(), ApplicantRecord{});

  StudentRecord s;
  s.full_name.surname = cp866::from_utf8("Ёлкин");
  s.total = 32767;
  EXPECT_EQ(student("total"_f = 32767, "surname"_f = "Ёлкин"), s);
}

TEST(FieldSettings, AWrongSettingThrows) {
  const struct {
    const char* what;
    FieldSetting setting;
  } cases[] = {
      {"a name no list has", {"mark9", 5}},      {"a student's field", {"total", 5}},
      {"a text for an integer", {"mark1", "5"}}, {"an integer for a text", {"sex", 1}},
      {"above 16 bits", {"number", 32768}},      {"below 16 bits", {"number", -32769}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(make_record<ApplicantRecord>({c.setting}), std::invalid_argument);
  }
  EXPECT_THROW(applicant("number"_f = 1, "number"_f = 2), std::invalid_argument);
  EXPECT_THROW(student("sex"_f = "м"), std::invalid_argument);
}

}  // namespace
}  // namespace applicants
