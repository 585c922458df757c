#pragma once
// What every benchmark shares: generated data files of fixed content, kept in one temporary
// directory for the run; the baseline of reading such a file line by line with std::getline,
// measured in the same run so that a ratio survives a noisy machine; a terminal that types a
// fixed key sequence and shows nothing; and the manual timing every benchmark here uses.
//
// Each benchmark reports its time per iteration and, beside it, the counter x_getline: that
// time over the getline baseline of the same file (the median of three passes, measured just
// before the benchmark's own loop).

#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_generator.hpp"
#include "terminal/terminal.hpp"

namespace applicants::bench {

// 10^5, 10^6 and 3*10^6 records: enough to tell linear growth from anything worse. With
// APPLICANTS_BENCH_QUICK set, 1000 records once each: the tests' check that every benchmark
// still runs, in a moment.
inline bool quick() { return std::getenv("APPLICANTS_BENCH_QUICK") != nullptr; }
inline const std::vector<long> kSizes =
    quick() ? std::vector<long>{1000} : std::vector<long>{100'000, 1'000'000, 3'000'000};

// The calling thread held to one processor of its mask while the object lives: the program
// as it runs under taskset -c N, where it starts no thread of its own.
class OneCore {
 public:
  OneCore() {
    ::sched_getaffinity(0, sizeof old_, &old_);
    cpu_set_t one;
    CPU_ZERO(&one);
    int cpu = 0;
    while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &old_)) ++cpu;
    CPU_SET(cpu, &one);
    ::sched_setaffinity(0, sizeof one, &one);
  }
  ~OneCore() { ::sched_setaffinity(0, sizeof old_, &old_); }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;

 private:
  cpu_set_t old_;
};

// The run's temporary directory and the data files in it, each generated on first use.
class Workspace {
 public:
  static Workspace& get() {
    static Workspace w;
    return w;
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  const std::filesystem::path& dir() const { return dir_; }
  // dir()/n/bit.dat: `n` applicants, in a directory of their own so that a program started
  // there finds them under the default name.
  std::string applicants(long n) { return file(n, "bit.dat", write_applicant_file); }
  // dir()/n/bstud.dat: `n` students.
  std::string students(long n) { return file(n, "bstud.dat", write_student_file); }
  std::string out(const std::string& name) const { return (dir_ / name).string(); }

 private:
  Workspace() {
    std::string templ = (std::filesystem::temp_directory_path() / "abit_bench_XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    dir_ = templ;
  }
  template <class Write>
  std::string file(long n, const char* name, Write write) {
    const auto sub = dir_ / std::to_string(n);
    std::filesystem::create_directories(sub);
    std::string path = (sub / name).string();
    if (!std::filesystem::exists(path) && !write(path, static_cast<std::uint64_t>(n))) {
      std::abort();
    }
    return path;
  }
  std::filesystem::path dir_;
};

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `f` and returns the seconds it took.
template <class F>
double timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return seconds_since(start);
}

// The median of three runs of `f`, in seconds.
template <class F>
double median_of_three(F&& f) {
  double t[3];
  for (double& x : t) x = timed(f);
  std::sort(t, t + 3);
  return t[1];
}

// Reading `path` line by line with std::getline, keeping nothing: the baseline.
inline void getline_pass(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::size_t total = 0;
  while (std::getline(in, line)) total += line.size();
  benchmark::DoNotOptimize(total);
}

inline double getline_seconds(const std::string& path) {
  return median_of_three([&] { getline_pass(path); });
}

// Sums the iterations' own times, so that setup between them is not counted.
class ManualTimer {
 public:
  explicit ManualTimer(benchmark::State& state) : state_(state) {}
  template <class F>
  void run(F&& f) {
    const double t = timed(f);
    total_ += t;
    state_.SetIterationTime(t);
  }
  // Reports x_getline (and the rates) once the loop is done.
  void finish(double baseline_seconds, std::size_t bytes = 0) {
    const double per_iteration = state_.iterations() ? total_ / state_.iterations() : 0;
    state_.counters["x_getline"] = baseline_seconds > 0 ? per_iteration / baseline_seconds : 0;
    state_.SetItemsProcessed(state_.iterations() * state_.range(0));
    if (bytes) state_.SetBytesProcessed(state_.iterations() * static_cast<std::int64_t>(bytes));
    state_.SetComplexityN(state_.range(0));
  }

 private:
  benchmark::State& state_;
  double total_ = 0;
};

// Types `keys` (CP866 bytes; '\r' is Enter) over and over and shows nothing; a wait with a
// deadline (a tone) ends at once.
class KeyTerminal : public Terminal {
 public:
  explicit KeyTerminal(std::string keys) : keys_(std::move(keys)) {}
  void show(const Screen&, std::optional<Position>) override {}
  std::optional<Key> next_key(std::optional<Clock::time_point> deadline) override {
    if (deadline || keys_.empty()) return std::nullopt;
    const auto ch = static_cast<std::uint8_t>(keys_[next_]);
    next_ = (next_ + 1) % keys_.size();
    return Key{ch, 0};
  }
  void tone(int, int) override {}
  // Starts the key sequence from its beginning again.
  void rewind() { next_ = 0; }

 private:
  std::string keys_;
  std::size_t next_ = 0;
};

// Every benchmark runs with the sizes above, timed by hand, three times (medians reported).
inline void standard_setup(benchmark::internal::Benchmark* b) {
  for (const long n : kSizes) b->Arg(n);
  if (quick()) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    return;
  }
  b->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Complexity(benchmark::oN)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true)
      ->MinTime(0.2);
}

}  // namespace applicants::bench
