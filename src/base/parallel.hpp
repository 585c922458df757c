#pragma once
// Work spread over a few threads, for the operations that produce a whole base at once (a
// load, the student base's build): on a large base much of their time goes to the first
// touch of the memory the records fill, which threads share out like the work itself.

#include <cstddef>
#include <functional>

namespace applicants {

// Threads worth starting besides the caller's: one core is left to the caller, at most four.
unsigned default_workers();

// Runs task(0) .. task(count - 1), each once, on the calling thread and up to `workers` more,
// and returns when all have run. When tasks throw, the exception of the lowest-numbered one
// is rethrown (after every task has run or been skipped: a task after a failed one may be
// skipped). Threads that cannot be started are done without.
void run_parallel(std::size_t count, unsigned workers,
                  const std::function<void(std::size_t)>& task);

}  // namespace applicants
