// The keys a caller gives its records (base_append_keyed): they stay with their records
// while removals reclaim memory and records move.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/base.hpp"
#include "support/sample_applicants.hpp"

namespace applicants {
namespace {

using Keyed = std::vector<std::pair<RecordKey, std::int16_t>>;  // key and number, in order

// A record of `number` with a surname long enough that a few thousand fill several chunks.
ApplicantRecord numbered(int number) {
  ApplicantRecord r = test::kIvanov;
  r.number = static_cast<std::int16_t>(number);
  r.full_name.surname = std::string(100, 'n');
  return r;
}

Keyed walked(const ApplicantBase& base) {
  Keyed out;
  base_for_each_keyed(
      base, [&](RecordKey key, const ApplicantView& v) { out.emplace_back(key, v.number); });
  return out;
}

// The key the base gives the record of `number`, as the screens would find it.
std::optional<RecordKey> key_found(const ApplicantBase& base, std::int16_t number) {
  const auto found = find_applicant_by_number(base, number);
  return found ? base_key_of(base, found->place) : std::nullopt;
}

struct Removal {
  const char* name;
  bool (*removed)(int number);
};
constexpr Removal kRemovals[] = {
    {"three in four", [](int n) { return n % 4 != 3; }},
    {"the first three quarters", [](int n) { return n < 1500; }},
    {"all but the last", [](int n) { return n < 1999; }},
    {"all but the first", [](int n) { return n > 0; }},
};

TEST(BaseKeysTest, KeysStayWithTheirRecordsWhileRemovalsReclaimMemory) {
  for (const Removal& r : kRemovals) {
    SCOPED_TRACE(r.name);
    ApplicantBase base;
    Keyed left;
    for (int i = 0; i < 2000; ++i) {
      base_append_keyed(base, numbered(i), RecordKey{10} * (i + 1));
      left.emplace_back(RecordKey{10} * (i + 1), i);
    }
    int reclaims = 0;
    for (int i = 0; i < 2000; ++i) {
      if (!r.removed(i)) continue;
      const std::size_t before = base.storage_bytes();
      ASSERT_TRUE(base_remove_keyed(base, RecordKey{10} * (i + 1)));
      std::erase(left, std::pair<RecordKey, std::int16_t>(RecordKey{10} * (i + 1), i));
      if (base.storage_bytes() < before) {
        ++reclaims;
        ASSERT_EQ(walked(base), left) << "after removing " << i;
      }
    }
    EXPECT_GT(reclaims, 0);
    EXPECT_EQ(walked(base), left);
    for (const auto& [key, number] : left) EXPECT_EQ(key_found(base, number), key);
    EXPECT_EQ(base_last_key(base), 20000) << "the highest ever appended";
    // Appended after the reclaiming, found among the moved.
    base_append_keyed(base, numbered(-1), 20001);
    EXPECT_EQ(key_found(base, -1), 20001);
    EXPECT_EQ(base.size(), left.size() + 1);
  }
}

TEST(BaseKeysTest, RemovingByKeyTakesOnlyALiveRecord) {
  ApplicantBase base;
  base_append_keyed(base, numbered(1), 5);
  base_append_keyed(base, numbered(2), 7);
  base_append_keyed(base, numbered(3), 9);
  EXPECT_FALSE(base_remove_keyed(base, 6)) << "between two keys";
  EXPECT_FALSE(base_remove_keyed(base, 10)) << "beyond the last";
  EXPECT_TRUE(base_remove_keyed(base, 9));
  EXPECT_FALSE(base_remove_keyed(base, 9)) << "removed already";
  // Removed by its place, as a query found it: its key goes with it.
  base_remove(base, find_applicant_by_number(base, 1)->place);
  EXPECT_FALSE(base_remove_keyed(base, 5));
  EXPECT_EQ(walked(base), (Keyed{{7, 2}}));
  EXPECT_EQ(base_last_key(base), 9);

  base_clear(base);
  EXPECT_EQ(base_last_key(base), 0);
  EXPECT_TRUE(walked(base).empty());
  base_append_keyed(base, numbered(4), 1);
  EXPECT_EQ(walked(base), (Keyed{{1, 4}}));
}

TEST(BaseKeysTest, ARecordWithoutAKeyHasNone) {
  ApplicantBase base;
  for (int i = 0; i < 2000; ++i) base_append_keyed(base, numbered(i), i + 1);
  base_append(base, numbered(-1));
  EXPECT_EQ(key_found(base, -1), std::nullopt);
  EXPECT_EQ(key_found(base, 5), 6);
  EXPECT_EQ(walked(base).back(), (std::pair<RecordKey, std::int16_t>(0, -1)));
  // Once records move with the keyless one among them, no key can be told from another.
  const std::size_t full = base.storage_bytes();
  for (int i = 0; i < 1900; ++i) {
    base_remove(base, find_applicant_by_number(base, static_cast<std::int16_t>(i))->place);
  }
  ASSERT_LT(base.storage_bytes(), full);
  EXPECT_EQ(key_found(base, 1950), std::nullopt);
  EXPECT_FALSE(base_remove_keyed(base, 1951));
  for (const auto& [key, number] : walked(base)) EXPECT_EQ(key, 0) << number;
  EXPECT_EQ(base.size(), 101U);
}

TEST(BaseKeysTest, ABaseTakenOverKeepsItsRecordsAndKeys) {
  ApplicantBase to;
  ApplicantBase from;
  base_append(to, numbered(1));
  for (int i = 0; i < 2000; ++i) base_append_keyed(from, numbered(i), i + 1);
  const std::uint64_t version = to.version();
  const std::size_t bytes = from.storage_bytes();
  base_take(to, from);
  EXPECT_NE(to.version(), version);
  EXPECT_EQ(to.size(), 2000U);
  EXPECT_EQ(to.storage_bytes(), bytes) << "nothing copied";
  EXPECT_TRUE(from.empty());
  EXPECT_EQ(from.storage_bytes(), 0U);
  EXPECT_EQ(base_last_key(from), 0);
  EXPECT_EQ(base_last_key(to), 2000);
  // The keys still follow their records when the taken ones are reclaimed.
  for (int i = 0; i < 1500; ++i) ASSERT_TRUE(base_remove_keyed(to, i + 1));
  EXPECT_LT(to.storage_bytes(), bytes);
  EXPECT_EQ(key_found(to, 1700), 1701);
  // Both go on as bases of their own.
  base_append_keyed(from, numbered(7), 1);
  EXPECT_EQ(walked(from), (Keyed{{1, 7}}));
  EXPECT_EQ(to.size(), 500U);
}

}  // namespace
}  // namespace applicants
