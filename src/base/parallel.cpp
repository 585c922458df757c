#include "parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace applicants {
namespace {

std::optional<long long> number(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  long long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::optional<unsigned> cpus_of(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  const long long cpus = (quota + period - 1) / period;
  return static_cast<unsigned>(std::min<long long>(cpus, 1 << 20));
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool has_item(const std::string& list, std::string_view item) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(list.find(',', start), list.size());
    if (std::string_view(list).substr(start, end - start) == item) return true;
    if (end == list.size()) return false;
    start = end + 1;
  }
}

// Where the cgroup file system of one version is mounted, and which of its directories the
// mount shows at its top (a container sees its own group as the root).
struct CgroupMount {
  std::string point;
  std::string root;
};

std::optional<CgroupMount> cgroup_mount(bool v2) {
  std::istringstream in(file_text("/proc/self/mountinfo"));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    const auto dash = std::find(w.begin(), w.end(), "-");
    if (w.size() < 5 || w.end() - dash < 4) continue;
    const std::string& type = dash[1];
    if (v2 ? type == "cgroup2" : type == "cgroup" && has_item(dash[3], "cpu")) {
      return CgroupMount{w[4], w[3]};
    }
  }
  return std::nullopt;
}

// The directory of this process's group in the mount, from /proc/self/cgroup.
std::optional<std::string> group_directory(const CgroupMount& mount, bool v2) {
  std::istringstream in(file_text("/proc/self/cgroup"));
  for (std::string line; std::getline(in, line);) {
    const std::size_t a = line.find(':');
    const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    if (v2 ? !controllers.empty() || line.compare(0, a, "0") != 0 : !has_item(controllers, "cpu")) {
      continue;
    }
    std::string path = line.substr(b + 1);
    if (mount.root != "/" && path.compare(0, mount.root.size(), mount.root) == 0) {
      path.erase(0, mount.root.size());
    }
    return mount.point + path;
  }
  return std::nullopt;
}

// The tightest quota on the way from the process's group up to the mount's top.
std::optional<unsigned> cgroup_cpus(bool v2) {
  const auto mount = cgroup_mount(v2);
  if (!mount) return std::nullopt;
  auto dir = group_directory(*mount, v2);
  if (!dir) return std::nullopt;
  std::optional<unsigned> least;
  for (;;) {
    const auto here = v2 ? cpus_of_cpu_max(file_text(*dir + "/cpu.max"))
                         : cpus_of_cfs(file_text(*dir + "/cpu.cfs_quota_us"),
                                       file_text(*dir + "/cpu.cfs_period_us"));
    if (here && (!least || *here < *least)) least = here;
    if (dir->size() <= mount->point.size()) break;
    const std::size_t slash = dir->rfind('/');
    if (slash == std::string::npos || slash < mount->point.size()) break;
    dir->erase(std::max(slash, mount->point.size()));
  }
  return least;
}

unsigned affinity_cpus() {
  for (std::size_t cpus = 1024; cpus <= (std::size_t{1} << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const bool ok = ::sched_getaffinity(0, size, set) == 0;
    const int count = ok ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (ok) return static_cast<unsigned>(std::max(count, 1));
    if (errno != EINVAL) break;
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace

std::optional<unsigned> cpus_of_cpu_max(std::string_view cpu_max) {
  const std::size_t blank = cpu_max.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto quota = number(cpu_max.substr(0, blank));
  const auto period = number(cpu_max.substr(blank + 1));
  if (!quota || !period) return std::nullopt;  // "max" among them
  return cpus_of(*quota, *period);
}

std::optional<unsigned> cpus_of_cfs(std::string_view quota_us, std::string_view period_us) {
  const auto quota = number(quota_us);
  const auto period = number(period_us);
  if (!quota || !period) return std::nullopt;
  return cpus_of(*quota, *period);
}

unsigned usable_cpus() {
  // The quota is read once: it is set from outside the program and rarely changes; the mask
  // may be changed by the program itself (a test, a benchmark pinning its thread).
  static const std::optional<unsigned> quota = [] {
    std::optional<unsigned> least;
    for (const bool v2 : {true, false}) {
      const auto cpus = cgroup_cpus(v2);
      if (cpus && (!least || *cpus < *least)) least = cpus;
    }
    return least;
  }();
  const unsigned cpus = affinity_cpus();
  return quota ? std::min(cpus, std::max(*quota, 1u)) : cpus;
}

unsigned default_workers() {
  const unsigned cpus = usable_cpus();
  return cpus <= 1 ? 0 : std::min(4u, cpus - 1);
}

unsigned parsing_workers() {
  const unsigned cpus = usable_cpus();
  return cpus <= 1 ? 0 : std::min(4u, cpus);
}

void run_parallel(std::size_t count, unsigned workers,
                  const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::size_t failed_task = count;
  std::exception_ptr failure;
  auto work = [&] {
    for (std::size_t i; !failed.load(std::memory_order_relaxed) && (i = next++) < count;) {
      try {
        task(i);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (i < failed_task) {
          failed_task = i;
          failure = std::current_exception();
        }
        failed = true;
      }
    }
  };
  const std::size_t wanted = std::min<std::size_t>(workers, count > 0 ? count - 1 : 0);
  std::vector<std::thread> threads;
  threads.reserve(wanted);
  try {
    while (threads.size() < wanted) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads do the same work.
  }
  work();
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

namespace {

// The pipeline of run_in_order: the producing threads take items in order, at most `slots`
// ahead of those consumed, and mark each slot ready; the caller waits for each in turn.
class InOrder {
 public:
  using Produce = std::function<void(std::size_t, std::size_t)>;
  InOrder(std::size_t count, std::size_t slots, const Produce& produce)
      : count_(count), slots_(slots), produce_(produce), state_(slots) {}
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;
  // Stops the producers and waits for them: an item being produced is finished first.
  ~InOrder() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Starts up to `workers` producers; those that cannot be started are done without.
  void start(unsigned workers) {
    const std::size_t wanted = std::min<std::size_t>(workers, count_);
    try {
      while (threads_.size() < wanted) threads_.emplace_back([this] { produce_all(); });
    } catch (const std::system_error&) {
      // Fewer threads do the same work; none leaves it to the caller.
    }
  }

  bool producing() const { return !threads_.empty(); }

  // Waits until item `i` is produced; rethrows what its produce threw.
  void wait_for(std::size_t i) {
    Slot& slot = state_[i % slots_];
    std::exception_ptr failure;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return slot.ready; });
      slot.ready = false;
      failure = std::exchange(slot.failure, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
  }

  // One more item consumed: its slot may be produced into again.
  void consumed_one() {
    {
      std::lock_guard lock(mutex_);
      ++consumed_;
    }
    work_.notify_one();
  }

 private:
  struct Slot {
    bool ready = false;
    std::exception_ptr failure;
  };

  void produce_all() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stopping_ || (next_ < count_ && next_ < consumed_ + slots_); });
      if (stopping_) return;
      const std::size_t i = next_++;
      lock.unlock();
      std::exception_ptr failure;
      try {
        produce_(i, i % slots_);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      state_[i % slots_].ready = true;
      state_[i % slots_].failure = failure;
      ready_.notify_one();
    }
  }

  const std::size_t count_;
  const std::size_t slots_;
  const Produce& produce_;
  std::vector<Slot> state_;
  std::mutex mutex_;
  std::condition_variable work_;   // an item may be taken, or the end
  std::condition_variable ready_;  // a product is ready
  std::size_t next_ = 0;           // the next item to produce
  std::size_t consumed_ = 0;       // items consumed
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

void run_in_order(std::size_t count, unsigned workers, std::size_t slots,
                  const std::function<void(std::size_t, std::size_t)>& produce,
                  const std::function<bool(std::size_t, std::size_t)>& consume) {
  InOrder pipeline(count, slots, produce);
  pipeline.start(workers);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t slot = i % slots;
    if (pipeline.producing()) {
      pipeline.wait_for(i);
    } else {
      produce(i, slot);
    }
    const bool go_on = consume(i, slot);
    if (pipeline.producing()) pipeline.consumed_one();
    if (!go_on) return;
  }
}

}  // namespace applicants
