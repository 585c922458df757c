/*
 * Holds the task runner, the ordered producer and consumer loop and the processor counts to exact
 * results. run_parallel must call its task once for each index, and run_in_order must pass
 * products to the consumer by rising index through a limited number of slots. Both are run with no
 * workers and with several, and both must rethrow the failure of the lowest failing index. The
 * last tests parse quota texts and narrow the affinity mask of their own thread, which has to be
 * put back afterwards.
 */
#include "base/parallel.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace applicants {
namespace {

TEST(Parallel, RunsEveryTaskOnce) {
  for (const std::size_t count : {0u, 1u, 2u, 500u}) {
    for (const unsigned workers : {0u, 1u, 4u}) {
      SCOPED_TRACE(testing::Message() << count << " tasks, " << workers << " workers");
      // Atomic, so that an index run twice by two threads shows up as a count of 2 and is not a
      // data race.
      std::vector<std::atomic<int>> runs(count);
      run_parallel(count, workers, [&](std::size_t i) { ++runs[i]; });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    }
  }
}

TEST(Parallel, RethrowsTheFailureOfTheFirstFailedTask) {
  for (const unsigned workers : {0u, 3u}) {
    SCOPED_TRACE(workers);
    try {
      run_parallel(100, workers, [](std::size_t i) {
        // With workers, 41 or 90 may throw before 40 does; the index decides which failure is
        // reported, not the time.
        if (i == 40 || i == 41 || i == 90) throw std::runtime_error(std::to_string(i));
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "40");
    }
  }
}

TEST(Parallel, InOrderConsumesEachProductInTurn) {
  for (const std::size_t count : {0u, 1u, 2u, 300u}) {
    for (const unsigned workers : {0u, 1u, 4u}) {
      for (const std::size_t slots : {1u, 2u, 6u}) {
        SCOPED_TRACE(testing::Message()
                     << count << " items, " << workers << " workers, " << slots << " slots");
        // One cell for each slot, written by the producer and read by the consumer without a lock.
        // With 2 slots, items 0 and 2 share cell 0, so item 2 must not be made before item 0 is
        // consumed.
        std::vector<std::size_t> made(slots);
        std::vector<std::size_t> consumed;
        run_in_order(
            count, workers, slots, [&](std::size_t i, std::size_t slot) { made[slot] = i * 7; },
            [&](std::size_t i, std::size_t slot) {
              EXPECT_EQ(slot, i % slots);
              EXPECT_EQ(made[slot], i * 7);  // not yet overwritten by a later item
              consumed.push_back(i);
              return true;
            });
        ASSERT_EQ(consumed.size(), count);
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(consumed[i], i);
      }
    }
  }
}

TEST(Parallel, InOrderStopsWhereAConsumerSaysSoAndRethrowsInTurn) {
  for (const unsigned workers : {0u, 3u}) {
    SCOPED_TRACE(workers);
    std::size_t last = 0;
    run_in_order(
        100, workers, 4, [](std::size_t, std::size_t) {},
        [&](std::size_t i, std::size_t) {
          last = i;
          // False at item 10 ends the run: 10 is still consumed, 11 is not.
          return i < 10;
        });
    EXPECT_EQ(last, 10u);

    std::vector<std::size_t> consumed;
    try {
      run_in_order(
          100, workers, 4,
          [](std::size_t i, std::size_t) {
            if (i == 40 || i == 41) throw std::runtime_error(std::to_string(i));
          },
          [&](std::size_t i, std::size_t) {
            consumed.push_back(i);
            return true;
          });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "40");
    }
    // The failure of item 40 waits for its turn, so items 0 to 39 are consumed first.
    EXPECT_EQ(consumed.size(), 40u);
  }
}

// A part of a processor is rounded up: 150000 of 100000 gives 2, and 50000 gives 1. A quota that
// is "max", zero, negative or unreadable gives no value, which is different from a limit of 0.
TEST(Parallel, CpuQuotas) {
  const struct {
    const char* cpu_max;
    std::optional<unsigned> cpus;
  } v2[] = {
      {"max 100000\n", std::nullopt}, {"100000 100000\n", 1u},    {"150000 100000\n", 2u},
      {"50000 100000\n", 1u},         {"800000 100000", 8u},      {"", std::nullopt},
      {"garbage", std::nullopt},      {"0 100000", std::nullopt}, {"-1 100000", std::nullopt},
  };
  for (const auto& c : v2) EXPECT_EQ(cpus_of_cpu_max(c.cpu_max), c.cpus) << c.cpu_max;
  const struct {
    const char* quota;
    const char* period;
    std::optional<unsigned> cpus;
  } v1[] = {
      {"-1\n", "100000\n", std::nullopt},
      {"200000\n", "100000\n", 2u},
      {"250000", "100000", 3u},
      {"", "", std::nullopt},
  };
  for (const auto& c : v1) EXPECT_EQ(cpus_of_cfs(c.quota, c.period), c.cpus) << c.quota;
}

// The mask of the calling thread is what counts: a program started under taskset -c 0 may
// use one processor, whatever the machine has.
TEST(Parallel, OneProcessorInTheAffinityMaskIsOneUsable) {
  cpu_set_t old;
  ASSERT_EQ(::sched_getaffinity(0, sizeof old, &old), 0);
  const unsigned before = usable_cpus();
  EXPECT_GE(before, 1u);
  EXPECT_LE(before, static_cast<unsigned>(CPU_COUNT(&old)));
  // The first processor allowed need not be 0. The loop ends because the mask of a running thread
  // has at least one bit set.
  int first = 0;
  while (!CPU_ISSET(first, &old)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  // EXPECT and not ASSERT in these checks: a failure must not leave the test before the old mask
  // is restored.
  EXPECT_EQ(usable_cpus(), 1u);
  EXPECT_EQ(default_workers(), 0u);  // the single-thread paths: no thread besides the caller
  EXPECT_EQ(parsing_workers(), 0u);
  ASSERT_EQ(::sched_setaffinity(0, sizeof old, &old), 0);
  // The count has to follow the mask of the moment, not a value kept from an earlier call.
  EXPECT_EQ(usable_cpus(), before);
}

}  // namespace
}  // namespace applicants
