#include "base/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace applicants {
namespace {

TEST(Parallel, RunsEveryTaskOnce) {
  for (const std::size_t count : {0u, 1u, 2u, 500u}) {
    for (const unsigned workers : {0u, 1u, 4u}) {
      SCOPED_TRACE(testing::Message() << count << " tasks, " << workers << " workers");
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
        if (i == 40 || i == 41 || i == 90) throw std::runtime_error(std::to_string(i));
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "40");
    }
  }
}

}  // namespace
}  // namespace applicants
