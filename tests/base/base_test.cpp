#include "base/base.hpp"

#include <gtest/gtest.h>

#include "support/harness.hpp"

namespace abit {
namespace {

using test::applicant;
using test::records;

std::vector<std::int16_t> numbers(const ApplicantBase& base) {
  std::vector<std::int16_t> out;
  for (const auto& r : records(base)) out.push_back(r.number);
  return out;
}

// Every match of a query, in stored order, each search going on after the last one found.
template <class Key, class Find>
std::vector<ApplicantRecord> all_found(const ApplicantBase& base, const Key& key, Find find) {
  std::vector<ApplicantRecord> out;
  std::optional<ApplicantPlace> after;
  while (const auto found = find(base, key, after)) {
    out.push_back(found->record);
    after = found->place;
  }
  return out;
}
std::vector<ApplicantRecord> all_by_number(const ApplicantBase& base, std::int16_t number) {
  return all_found(base, number, find_applicant_by_number);
}
std::vector<ApplicantRecord> all_by_surname(const ApplicantBase& base, std::string_view surname) {
  return all_found(base, surname, find_applicant_by_surname);
}

TEST(BaseTest, EmptyBase) {
  ApplicantBase base;
  int calls = 0;
  base_for_each(base, [&](const ApplicantRecord&) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(all_by_number(base, 0).empty());
  EXPECT_TRUE(all_by_surname(base, "").empty());
  EXPECT_FALSE(base_remove(base, ApplicantRecord{}));
  base_clear(base);
  EXPECT_TRUE(base.empty());
}

TEST(BaseTest, RecordsRoundTripThroughThePackedForm) {
  ApplicantBase applicants;
  const auto a = applicant(-32768, "Ив\"ан\\ов", "", "Петрович", "ж", 32767, -1, 0, 5);
  ApplicantRecord with_nul = a;
  with_nul.sex = std::string("a\0b\xff", 4);
  with_nul.full_name.first_name = std::string(43000, 'x');
  base_append(applicants, a);
  base_append(applicants, with_nul);
  EXPECT_EQ(records(applicants), (std::vector<ApplicantRecord>{a, with_nul}));

  StudentBase students;
  const StudentRecord s{7, {"a", "", "c"}, -5, -32768};
  base_append(students, s);
  EXPECT_EQ(records(students), std::vector<StudentRecord>{s});
}

TEST(BaseTest, OrderAppendRemoveAndClear) {
  ApplicantBase base;
  for (std::int16_t n : {1, 2, 3}) base_append(base, applicant(n, "S", "", "", "", 0, 0, 0, 0));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{1, 2, 3}));
  EXPECT_TRUE(base_remove(base, applicant(2, "S", "", "", "", 0, 0, 0, 0)));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{1, 3}));
  EXPECT_TRUE(base_remove(base, applicant(3, "S", "", "", "", 0, 0, 0, 0)));
  base_append(base, applicant(4, "S", "", "", "", 0, 0, 0, 0));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{1, 4}));
  // A record that differs in any field is not removed.
  EXPECT_FALSE(base_remove(base, applicant(1, "S", "", "", "", 0, 0, 0, 1)));
  base_clear(base);
  EXPECT_TRUE(records(base).empty());
  base_append(base, applicant(5, "S", "", "", "", 0, 0, 0, 0));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{5}));
}

TEST(BaseTest, RemovalAtAFoundPlace) {
  ApplicantBase base;
  const auto numbered = [](std::int16_t n, std::int16_t mark) {
    return applicant(n, "S", "", "", "", 0, 0, 0, mark);
  };
  for (std::int16_t n : {1, 2, 3}) base_append(base, numbered(n, 0));
  base_append(base, numbered(2, 9));
  const auto remove_first_numbered = [&](std::int16_t n) {
    const auto found = find_applicant_by_number(base, n);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->record.number, n);
    base_remove(base, found->place);
  };
  // The middle record, then the last one: an append goes after the new last record.
  remove_first_numbered(2);
  EXPECT_EQ(records(base), (std::vector<ApplicantRecord>{numbered(1, 0), numbered(3, 0),
                                                         numbered(2, 9)}));
  remove_first_numbered(2);
  base_append(base, numbered(4, 0));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{1, 3, 4}));
  // The first record, then every one: the base is empty and takes appends again.
  remove_first_numbered(1);
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{3, 4}));
  remove_first_numbered(3);
  remove_first_numbered(4);
  EXPECT_TRUE(base.empty());
  base_append(base, numbered(5, 0));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{5}));

  // A walk in progress skips a record removed at its place before the walk reaches it.
  for (std::int16_t n : {6, 7}) base_append(base, numbered(n, 0));
  std::vector<std::int16_t> seen;
  base_for_each(base, [&](const ApplicantRecord& r) {
    seen.push_back(r.number);
    if (r.number == 5) base_remove(base, find_applicant_by_number(base, 6)->place);
  });
  EXPECT_EQ(seen, (std::vector<std::int16_t>{5, 7}));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{5, 7}));
}

TEST(BaseTest, QueriesAreExactAndInStoredOrder) {
  ApplicantBase base;
  base_append(base, applicant(7, "Иванов", "A", "", "", 0, 0, 0, 0));
  base_append(base, applicant(7, "Петров", "B", "", "", 0, 0, 0, 0));
  base_append(base, applicant(8, "Иванов", "C", "", "", 0, 0, 0, 0));
  const auto by_number = all_by_number(base, 7);
  ASSERT_EQ(by_number.size(), 2u);
  EXPECT_EQ(by_number[0].full_name.first_name, "A");
  const auto by_surname = all_by_surname(base, test::cp("Иванов"));
  ASSERT_EQ(by_surname.size(), 2u);
  EXPECT_EQ(by_surname[1].full_name.first_name, "C");
  for (const char* other : {"иванов", "Иванов ", " Иванов", "Иван"}) {
    SCOPED_TRACE(other);
    EXPECT_TRUE(all_by_surname(base, test::cp(other)).empty());
  }
  // Removing by value takes the first equal record only.
  base_append(base, applicant(7, "Иванов", "A", "", "", 0, 0, 0, 0));
  EXPECT_TRUE(base_remove(base, applicant(7, "Иванов", "A", "", "", 0, 0, 0, 0)));
  const auto left = records(base);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[2].full_name.first_name, "A");
}

TEST(BaseTest, WalkSurvivesRemovals) {
  ApplicantBase base;
  for (std::int16_t n = 1; n <= 5; ++n) base_append(base, applicant(n, "", "", "", "", 0, 0, 0, 0));

  // The visitor removes the record it was handed: the walk goes on with the next one.
  std::vector<std::int16_t> seen;
  base_for_each(base, [&](ApplicantRecord r) {
    seen.push_back(r.number);
    if (r.number % 2 == 1) {
      EXPECT_TRUE(base_remove(base, r));
    }
  });
  EXPECT_EQ(seen, (std::vector<std::int16_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{2, 4}));

  // The visitor removes the record the walk would visit next: the walk skips it.
  for (std::int16_t n : {6, 8}) base_append(base, applicant(n, "", "", "", "", 0, 0, 0, 0));
  seen.clear();
  base_for_each(base, [&](ApplicantRecord r) {
    seen.push_back(r.number);
    if (r.number == 4) {
      EXPECT_TRUE(base_remove(base, applicant(6, "", "", "", "", 0, 0, 0, 0)));
    }
  });
  EXPECT_EQ(seen, (std::vector<std::int16_t>{2, 4, 8}));

  // Removing the last record during the walk, then appending, keeps the tail right.
  base_for_each(base, [&](ApplicantRecord r) {
    if (r.number == 8) base_remove(base, r);
  });
  base_append(base, applicant(9, "", "", "", "", 0, 0, 0, 0));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{2, 4, 9}));

  // Clearing inside a walk ends it; stopping by returning false ends it too.
  seen.clear();
  base_for_each(base, [&](ApplicantRecord r) {
    seen.push_back(r.number);
    base_clear(base);
  });
  EXPECT_EQ(seen, (std::vector<std::int16_t>{2}));
  for (std::int16_t n : {1, 2, 3}) base_append(base, applicant(n, "", "", "", "", 0, 0, 0, 0));
  seen.clear();
  base_for_each(base, [&](ApplicantRecord r) {
    seen.push_back(r.number);
    return r.number < 2;
  });
  EXPECT_EQ(seen, (std::vector<std::int16_t>{1, 2}));
}

TEST(RecordsTest, Add16Wraps) {
  EXPECT_EQ(add16(add16(32767, 1), 0), -32768);
  EXPECT_EQ(add16(add16(-32768, -1), 0), 32767);
  EXPECT_EQ(add16(add16(5, 4), 3), 12);
}

}  // namespace
}  // namespace abit
