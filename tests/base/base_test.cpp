#include "base/base.hpp"

#include <gtest/gtest.h>

#include "base/bulk_load.hpp"
#include "base/record_format.hpp"
#include "fuzz/fuzz_support.hpp"
#include "support/harness.hpp"

namespace applicants {
namespace {

using test::applicant;
using test::operator""_f;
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
  const auto a =
      applicant("number"_f = -32768, "surname"_f = "Ив\"ан\\ов", "patronymic"_f = "Петрович",
                "sex"_f = "ж", "sheet_number"_f = 32767, "mark1"_f = -1, "mark3"_f = 5);
  ApplicantRecord with_nul = a;
  with_nul.sex = std::string("a\0b\xff", 4);
  with_nul.full_name.first_name = std::string(43000, 'x');
  base_append(applicants, a);
  base_append(applicants, with_nul);
  EXPECT_EQ(records(applicants), (std::vector<ApplicantRecord>{a, with_nul}));

  // Marks that do not fit a byte, and records on either side of 127 bytes (12 of them
  // for the integers and lengths), beyond which the compact form ends.
  const auto wide_marks = applicant("number"_f = 1, "surname"_f = "a", "first_name"_f = "b",
                                    "patronymic"_f = "c", "sex"_f = "d", "sheet_number"_f = 2,
                                    "mark1"_f = 128, "mark2"_f = -129, "mark3"_f = 127);
  std::vector<ApplicantRecord> all = {a, with_nul, wide_marks};
  for (const std::size_t texts : {115, 116}) {
    ApplicantRecord r = applicant("number"_f = 3, "sheet_number"_f = 4, "mark1"_f = 5,
                                  "mark2"_f = 6, "mark3"_f = 7);
    r.full_name.patronymic = std::string(texts - 1, 'p');
    r.sex = "x";
    all.push_back(r);
  }
  for (std::size_t i = 2; i < all.size(); ++i) base_append(applicants, all[i]);
  EXPECT_EQ(records(applicants), all);

  StudentBase students;
  const StudentRecord s{7, {"a", "", "c"}, -5, -32768};
  const StudentRecord small{8, {"", "b", ""}, 9, 127};
  base_append(students, s);
  base_append(students, small);
  EXPECT_EQ(records(students), (std::vector<StudentRecord>{s, small}));
}

// A text of `n` bytes no two neighbours of which are equal, so that a byte left unwritten
// or copied from the wrong place shows.
std::string text_of(std::size_t n, char first) {
  std::string t(n, ' ');
  for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<char>(first + static_cast<char>(i % 23));
  return t;
}

TEST(BaseTest, EveryTextLengthAndSmallValueComesBackUnchanged) {
  // Text copies take another way at 4, 8 and 16 bytes; a record of more than 127 bytes
  // packs wide, and marks beyond a signed byte do too.
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 20; ++n) lengths.push_back(n);
  for (const std::size_t n : {127, 128}) lengths.push_back(n);
  const std::int16_t values[] = {-129, -128, -127, -1, 0, 1, 127, 128};

  ApplicantBase applicants;
  std::vector<ApplicantRecord> expected;
  for (int field = 0; field < 4; ++field) {
    for (const std::size_t n : lengths) {
      ApplicantRecord r =
          applicant("number"_f = static_cast<std::int16_t>(n), "surname"_f = "s",
                    "first_name"_f = "f", "patronymic"_f = "p", "sex"_f = "x", "sheet_number"_f = 2,
                    "mark1"_f = 3, "mark2"_f = 4, "mark3"_f = 5);
      std::string* const texts[] = {&r.full_name.surname, &r.full_name.first_name,
                                    &r.full_name.patronymic, &r.sex};
      *texts[field] = text_of(n, static_cast<char>('A' + field));
      expected.push_back(r);
    }
  }
  for (int field = 0; field < 5; ++field) {
    for (const std::int16_t v : values) {
      ApplicantRecord r = applicant("number"_f = 1, "surname"_f = "s", "first_name"_f = "f",
                                    "patronymic"_f = "p", "sex"_f = "x", "sheet_number"_f = 2,
                                    "mark1"_f = 3, "mark2"_f = 4, "mark3"_f = 5);
      std::int16_t* const ints[] = {&r.number, &r.sheet_number, &r.marks.mark1, &r.marks.mark2,
                                    &r.marks.mark3};
      *ints[field] = v;
      expected.push_back(r);
    }
  }
  for (const auto& r : expected) base_append(applicants, r);
  EXPECT_EQ(records(applicants), expected);

  StudentBase students;
  std::vector<StudentRecord> expected_students;
  for (int field = 0; field < 3; ++field) {
    for (const std::size_t n : lengths) {
      StudentRecord r{static_cast<std::int16_t>(n), {"s", "f", "p"}, 2, 3};
      std::string* const texts[] = {&r.full_name.surname, &r.full_name.first_name,
                                    &r.full_name.patronymic};
      *texts[field] = text_of(n, static_cast<char>('a' + field));
      expected_students.push_back(r);
    }
  }
  for (int field = 0; field < 3; ++field) {
    for (const std::int16_t v : values) {
      StudentRecord r{1, {"s", "f", "p"}, 2, 3};
      std::int16_t* const ints[] = {&r.number, &r.sheet_number, &r.total};
      *ints[field] = v;
      expected_students.push_back(r);
    }
  }
  for (const auto& r : expected_students) base_append(students, r);
  EXPECT_EQ(records(students), expected_students);
}

TEST(BaseTest, ViewsShowTheStoredRecords) {
  ApplicantBase base;
  const std::vector<ApplicantRecord> stored = {
      applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101, "mark1"_f = 5,
                "mark2"_f = 4, "mark3"_f = 5),
      applicant("number"_f = 2, "sheet_number"_f = -1, "mark1"_f = 200, "mark3"_f = -300)};
  for (const auto& r : stored) base_append(base, r);
  std::vector<ApplicantRecord> seen;
  base_for_each_view(base, [&](const ApplicantView& v) {
    ApplicantRecord r;
    copy_to(v, r);
    seen.push_back(r);
  });
  EXPECT_EQ(seen, stored);
  // A view appends like the record it shows, and a walk of views stops on false.
  base_append(base, view_of(stored[0]));
  int visits = 0;
  base_for_each_view(base, [&](const ApplicantView&) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
  EXPECT_EQ(records(base).back(), stored[0]);
}

TEST(BaseTest, VersionCountsEveryChange) {
  ApplicantBase base;
  const auto a = applicant("number"_f = 1, "surname"_f = "S");
  std::uint64_t last = base.version();
  const auto changed = [&] {
    const bool moved = base.version() > last;
    last = base.version();
    return moved;
  };
  base_append(base, a);
  EXPECT_TRUE(changed());
  base_append(base, a);
  EXPECT_TRUE(changed());
  // Reading changes nothing, and neither does a removal that finds nothing.
  base_for_each(base, [](const ApplicantRecord&) {});
  EXPECT_TRUE(find_applicant_by_number(base, 1).has_value());
  EXPECT_FALSE(base_remove(base, applicant("number"_f = 2, "surname"_f = "S")));
  EXPECT_FALSE(changed());
  base_remove(base, find_applicant_by_number(base, 1)->place);
  EXPECT_TRUE(changed());
  EXPECT_TRUE(base_remove(base, a));
  EXPECT_TRUE(changed());
  base_clear(base);
  EXPECT_TRUE(changed());
}

TEST(BaseTest, RemovedRecordsAreReclaimedInOrder) {
  // Enough records that those removed outweigh both the live ones and the least worth
  // reclaiming.
  ApplicantBase base;
  const std::string name(100, 'n');
  for (int i = 0; i < 4000; ++i) {
    base_append(base, applicant("number"_f = static_cast<std::int16_t>(i), "surname"_f = name));
  }
  const std::size_t full = base.storage_bytes();
  // Removals during a walk leave the bytes where they are, so the walk can go on.
  int visited = 0;
  base_for_each(base, [&](const ApplicantRecord& r) {
    ++visited;
    if (r.number % 4 != 3) base_remove(base, r);
  });
  EXPECT_EQ(visited, 4000);
  EXPECT_EQ(base.storage_bytes(), full);
  // The next removal outside a walk reclaims them.
  base_remove(base, find_applicant_by_number(base, 3)->place);
  EXPECT_LT(base.storage_bytes(), full / 3);
  std::vector<std::int16_t> expected;
  for (int i = 7; i < 4000; i += 4) expected.push_back(static_cast<std::int16_t>(i));
  EXPECT_EQ(numbers(base), expected);
  base_append(base, applicant("number"_f = -1, "surname"_f = "last"));
  EXPECT_EQ(numbers(base).back(), -1);
  EXPECT_EQ(base.size(), expected.size() + 1);
}

// Removes, one at a time and outside any walk, the records `removed` picks, and checks
// after each reclaiming and at the end that a walk visits exactly the others in order.
void expect_survivors_after_removals(ApplicantBase& base, bool (*removed)(int number)) {
  std::vector<std::int16_t> survivors;
  std::vector<std::int16_t> doomed;
  for (const std::int16_t n : numbers(base)) (removed(n) ? doomed : survivors).push_back(n);
  std::vector<std::int16_t> left = numbers(base);
  int reclaims = 0;
  for (const std::int16_t n : doomed) {
    const std::size_t before = base.storage_bytes();
    base_remove(base, find_applicant_by_number(base, n)->place);
    std::erase(left, n);
    if (base.storage_bytes() < before) {
      ++reclaims;
      ASSERT_EQ(numbers(base), left) << "after removing " << n;
    }
  }
  EXPECT_GT(reclaims, 0);
  EXPECT_EQ(numbers(base), survivors);
  EXPECT_EQ(base.size(), survivors.size());
}

struct Removal {
  const char* name;
  bool (*removed)(int number);
};
constexpr Removal kRemovals[] = {
    {"two in three", [](int n) { return n % 3 != 0; }},
    {"three in four", [](int n) { return n % 4 != 3; }},
    {"the first three quarters", [](int n) { return n < 1500; }},
    {"the first chunk's, then three in four", [](int n) { return n < 60 || n % 4 != 3; }},
    {"all but the last", [](int n) { return n < 1999; }},
    {"all but the first", [](int n) { return n > 0; }},
};

TEST(BaseTest, ReclaimingKeepsExactlyTheSurvivorsInOrder) {
  // Appended: chunks that start small and grow, the first emptied in front of larger ones.
  for (const Removal& r : kRemovals) {
    SCOPED_TRACE(r.name);
    ApplicantBase base;
    for (int i = 0; i < 2000; ++i) {
      base_append(base, applicant("number"_f = static_cast<std::int16_t>(i),
                                  "surname"_f = std::string(40 + i % 50, 'n'), "first_name"_f = "f",
                                  "patronymic"_f = "p", "sex"_f = "s", "sheet_number"_f = 1,
                                  "mark1"_f = 2, "mark2"_f = 3, "mark3"_f = 4));
    }
    expect_survivors_after_removals(base, r.removed);
  }
  // Loaded: chunks filled to the last byte, each a block of the file.
  for (const Removal& r : kRemovals) {
    SCOPED_TRACE(testing::Message() << "loaded, " << r.name);
    std::string file;
    for (int i = 0; i < 2000; ++i) {
      file += format_record_line(applicant(
          "number"_f = static_cast<std::int16_t>(i), "surname"_f = std::string(40 + i % 50, 'n'),
          "first_name"_f = "f", "patronymic"_f = "p", "sex"_f = "s", "sheet_number"_f = 1,
          "mark1"_f = 2, "mark2"_f = 3, "mark3"_f = 4));
      file += "\r\n";
    }
    ApplicantBase base;
    fuzz::ChunkSource source(file, 1 << 20);
    LoadOptions options;
    options.workers = 0;
    options.block_bytes = 5000;
    ASSERT_EQ(load_records(base, source, options).error, 0);
    ASSERT_EQ(base.size(), 2000u);
    expect_survivors_after_removals(base, r.removed);
  }
}

TEST(BaseTest, FirstHolderOfTheNumberOfTheFirstNamesake) {
  ApplicantBase base;
  for (const auto& [number, surname] : std::vector<std::pair<std::int16_t, const char*>>{
           {5, "A"}, {7, "B"}, {7, "C"}, {5, "C"}, {9, ""}, {9, "D"}}) {
    base_append(base,
                applicant("number"_f = number, "surname"_f = surname, "first_name"_f = surname));
  }
  struct Case {
    const char* surname;
    std::optional<std::string> first_name;  // of the applicant yielded
  };
  const Case cases[] = {
      {"A", "A"},  // the namesake itself
      {"C", "B"},  // an earlier holder of the namesake's number
      {"D", ""},   // the earlier holder has the empty surname
      {"", ""},   {"E", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.surname);
    const auto found = find_applicant_numbered_as_surname(base, c.surname);
    ASSERT_EQ(found.has_value(), c.first_name.has_value());
    if (found) {
      EXPECT_EQ(found->record.full_name.first_name, *c.first_name);
    }
  }
  // The place yielded is where that applicant stands.
  base_remove(base, find_applicant_numbered_as_surname(base, "C")->place);
  std::vector<std::string> left;
  for (const auto& r : records(base)) left.push_back(r.full_name.first_name);
  EXPECT_EQ(left, (std::vector<std::string>{"A", "C", "C", "", "D"}));
}

TEST(BaseTest, TheNumberOfTheFirstNamesakeIsTheSurnameQueryThenTheNumberQuery) {
  // The one walk gives what the two queries give one after the other: the first namesake by
  // surname, then the first holder of its number.
  const std::vector<std::vector<std::pair<std::int16_t, const char*>>> bases = {
      {},
      {{1, "A"}},
      {{5, "A"}, {5, "B"}, {5, "C"}, {7, "C"}},
      {{7, "B"}, {5, "A"}, {7, "C"}, {5, "C"}, {7, "A"}},
      {{-1, ""}, {-1, "D"}, {0, "D"}, {-1, ""}},
  };
  for (const auto& stored : bases) {
    ApplicantBase base;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      base_append(base, applicant("number"_f = stored[i].first, "surname"_f = stored[i].second,
                                  "first_name"_f = std::to_string(i)));
    }
    for (const char* surname : {"A", "B", "C", "D", "", "E"}) {
      SCOPED_TRACE(surname);
      const auto namesake = find_applicant_by_surname(base, surname);
      const auto expected =
          namesake ? find_applicant_by_number(base, namesake->record.number) : std::nullopt;
      const auto found = find_applicant_numbered_as_surname(base, surname);
      ASSERT_EQ(found.has_value(), expected.has_value());
      if (found) {
        EXPECT_EQ(found->record, expected->record);
      }
    }
  }
}

TEST(BaseTest, ConversionKeepsStoredOrderAcrossChunks) {
  // Records on many chunks, some removed, so that the conversion runs as several tasks.
  ApplicantBase applicants;
  const std::string name(300, 'x');
  for (int i = 0; i < 9000; ++i) {
    base_append(applicants, applicant("number"_f = static_cast<std::int16_t>(i), "surname"_f = name,
                                      "first_name"_f = "f", "patronymic"_f = "p", "sex"_f = "s",
                                      "sheet_number"_f = 1, "mark1"_f = 1, "mark2"_f = 2,
                                      "mark3"_f = static_cast<std::int16_t>(i % 7)));
  }
  for (int i = 0; i < 9000; i += 10) {
    base_remove(applicants,
                find_applicant_by_number(applicants, static_cast<std::int16_t>(i))->place);
  }
  StudentBase students;
  base_append_converted(students, applicants, [](const ApplicantView& a) {
    return StudentView{a.number, a.full_name, a.sheet_number, a.marks.mark3};
  });
  std::vector<StudentRecord> expected;
  for (const auto& a : records(applicants)) {
    expected.push_back({a.number, a.full_name, a.sheet_number, a.marks.mark3});
  }
  EXPECT_EQ(records(students), expected);
  EXPECT_EQ(students.size(), 8100u);
}

TEST(BaseTest, OrderAppendRemoveAndClear) {
  ApplicantBase base;
  for (std::int16_t n : {1, 2, 3}) base_append(base, applicant("number"_f = n, "surname"_f = "S"));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{1, 2, 3}));
  EXPECT_TRUE(base_remove(base, applicant("number"_f = 2, "surname"_f = "S")));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{1, 3}));
  EXPECT_TRUE(base_remove(base, applicant("number"_f = 3, "surname"_f = "S")));
  base_append(base, applicant("number"_f = 4, "surname"_f = "S"));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{1, 4}));
  // A record that differs in any field is not removed.
  EXPECT_FALSE(base_remove(base, applicant("number"_f = 1, "surname"_f = "S", "mark3"_f = 1)));
  base_clear(base);
  EXPECT_TRUE(records(base).empty());
  base_append(base, applicant("number"_f = 5, "surname"_f = "S"));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{5}));
}

TEST(BaseTest, RemovalAtAFoundPlace) {
  ApplicantBase base;
  const auto numbered = [](std::int16_t n, std::int16_t mark) {
    return applicant("number"_f = n, "surname"_f = "S", "mark3"_f = mark);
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
  EXPECT_EQ(records(base),
            (std::vector<ApplicantRecord>{numbered(1, 0), numbered(3, 0), numbered(2, 9)}));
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
  base_append(base, applicant("number"_f = 7, "surname"_f = "Иванов", "first_name"_f = "A"));
  base_append(base, applicant("number"_f = 7, "surname"_f = "Петров", "first_name"_f = "B"));
  base_append(base, applicant("number"_f = 8, "surname"_f = "Иванов", "first_name"_f = "C"));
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
  base_append(base, applicant("number"_f = 7, "surname"_f = "Иванов", "first_name"_f = "A"));
  EXPECT_TRUE(
      base_remove(base, applicant("number"_f = 7, "surname"_f = "Иванов", "first_name"_f = "A")));
  const auto left = records(base);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[2].full_name.first_name, "A");
}

TEST(BaseTest, WalkSurvivesRemovals) {
  ApplicantBase base;
  for (std::int16_t n = 1; n <= 5; ++n) base_append(base, applicant("number"_f = n));

  // The visitor removes the record it was handed: the walk goes on with the next one.
  std::vector<std::int16_t> seen;
  base_for_each(base, [&](const ApplicantRecord& r) {
    seen.push_back(r.number);
    if (r.number % 2 == 1) {
      EXPECT_TRUE(base_remove(base, r));
    }
  });
  EXPECT_EQ(seen, (std::vector<std::int16_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{2, 4}));

  // The visitor removes the record the walk would visit next: the walk skips it.
  for (std::int16_t n : {6, 8}) base_append(base, applicant("number"_f = n));
  seen.clear();
  base_for_each(base, [&](const ApplicantRecord& r) {
    seen.push_back(r.number);
    if (r.number == 4) {
      EXPECT_TRUE(base_remove(base, applicant("number"_f = 6)));
    }
  });
  EXPECT_EQ(seen, (std::vector<std::int16_t>{2, 4, 8}));

  // Removing the last record during the walk, then appending, keeps the tail right.
  base_for_each(base, [&](const ApplicantRecord& r) {
    if (r.number == 8) base_remove(base, r);
  });
  base_append(base, applicant("number"_f = 9));
  EXPECT_EQ(numbers(base), (std::vector<std::int16_t>{2, 4, 9}));

  // Clearing inside a walk ends it; stopping by returning false ends it too.
  seen.clear();
  base_for_each(base, [&](const ApplicantRecord& r) {
    seen.push_back(r.number);
    base_clear(base);
  });
  EXPECT_EQ(seen, (std::vector<std::int16_t>{2}));
  for (std::int16_t n : {1, 2, 3}) base_append(base, applicant("number"_f = n));
  seen.clear();
  base_for_each(base, [&](const ApplicantRecord& r) {
    seen.push_back(r.number);
    return r.number < 2;
  });
  EXPECT_EQ(seen, (std::vector<std::int16_t>{1, 2}));
}

// The same over many records, so that the changes fall inside a stretch the walk has read
// ahead and beyond it: records removed ahead are skipped, one appended during the walk is
// visited, and a clear ends the walk wherever it stands.
TEST(BaseTest, WalkOfManyRecordsSeesTheChangesItsVisitorMakes) {
  auto numbered = [](int n) { return applicant("number"_f = static_cast<std::int16_t>(n)); };
  ApplicantBase base;
  for (int n = 1; n <= 100; ++n) base_append(base, numbered(n));
  std::vector<std::int16_t> seen;
  base_for_each_view(base, [&](const ApplicantView& v) {
    seen.push_back(v.number);
    if (v.number % 10 == 0 && v.number < 100) {
      EXPECT_TRUE(base_remove(base, numbered(v.number + 5)));
    }
    if (v.number == 50) base_append(base, numbered(101));
  });
  std::vector<std::int16_t> expected;
  for (int n = 1; n <= 101; ++n) {
    if (n < 15 || n % 10 != 5) expected.push_back(static_cast<std::int16_t>(n));
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(numbers(base), expected);

  for (const int stop : {1, 33, 64, 91}) {
    SCOPED_TRACE(stop);
    base_clear(base);
    for (int n = 1; n <= 100; ++n) base_append(base, numbered(n));
    int visits = 0;
    base_for_each(base, [&](const ApplicantRecord& r) {
      ++visits;
      if (r.number == stop) base_clear(base);
    });
    EXPECT_EQ(visits, stop);
    EXPECT_TRUE(base.empty());
  }
}

TEST(RecordsTest, Add16Wraps) {
  EXPECT_EQ(add16(add16(32767, 1), 0), -32768);
  EXPECT_EQ(add16(add16(-32768, -1), 0), 32767);
  EXPECT_EQ(add16(add16(5, 4), 3), 12);
}

}  // namespace
}  // namespace applicants
