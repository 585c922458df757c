#pragma once
// Work spread over a few threads, for the operations that produce or write a whole base at
// once (a load, the student base's build, a save): on a large base much of their time goes
// to the first touch of the memory the records fill, which threads share out like the work
// itself.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace applicants {

// The processors this process may really use: those of its affinity mask, fewer when the
// CPU quota of its control group (cgroup v2 cpu.max, v1 cpu.cfs_quota_us over
// cpu.cfs_period_us, the tightest on the way to the root) allows less time. At least 1. The
// mask is the calling thread's, as it stands at the call; the quota is read at the first.
unsigned usable_cpus();

// Threads worth starting besides the caller's: one usable processor is left to the caller,
// at most four; none where only one processor may be used.
unsigned default_workers();

// The same for work the caller takes little part in, as the load's, whose caller only reads
// the file and joins the chunks: one per usable processor, at most four; none where only one
// processor may be used.
unsigned parsing_workers();

// The processors a quota allows, rounded up: cgroup v2's cpu.max ("max 100000",
// "150000 100000"), or v1's quota and period in microseconds (a quota of -1 is none).
// nullopt for no limit or a text that says nothing readable.
std::optional<unsigned> cpus_of_cpu_max(std::string_view cpu_max);
std::optional<unsigned> cpus_of_cfs(std::string_view quota_us, std::string_view period_us);

// Runs task(0) .. task(count - 1), each once, on the calling thread and up to `workers` more,
// and returns when all have run. When tasks throw, the exception of the lowest-numbered one
// is rethrown (after every task has run or been skipped: a task after a failed one may be
// skipped). Threads that cannot be started are done without.
void run_parallel(std::size_t count, unsigned workers,
                  const std::function<void(std::size_t)>& task);

// A pipeline in order: produce(i, slot) runs on up to `workers` threads for i = 0 ..
// count - 1, at most `slots` ahead of the caller, and consume(i, slot) runs on the calling
// thread for i in order, once produce(i, slot) has finished. slot is i % slots, so a
// producer may leave its result in storage of the slot's own, which consume reads and the
// next use of the slot overwrites. A consume returning false ends the pipeline: nothing
// after it is consumed, and products not yet started are skipped. With no workers (or none
// that could be started) each item is produced on the calling thread just before it is
// consumed. When a produce throws, its exception is rethrown when its item's turn to be
// consumed comes. REQUIRES: slots > 0.
void run_in_order(std::size_t count, unsigned workers, std::size_t slots,
                  const std::function<void(std::size_t, std::size_t)>& produce,
                  const std::function<bool(std::size_t, std::size_t)>& consume);

}  // namespace applicants
