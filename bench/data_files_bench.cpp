// Loading and saving applicant files of 10^4, 10^5 and 10^6 records, each beside a baseline
// measured in the same run, so the ratios survive a noisy machine:
//   load  vs. reading the same file with std::getline into one string (and, for reference,
//         into a vector of strings, which holds every line as the base does);
//   save  vs. writing the same bytes line by line through one stdio buffer. The save's flush
//         to the disk (fsync) is left out of its time and reported as the fsync_s counter.
// Goals: load and save at most 2x their baselines at 10^6; the load's peak heap at most 2x
// the file's size (counter peak_heap_per_file_byte: the peak of live heap bytes during the
// load, as malloc sized the blocks, over the file's bytes); all of it linear (BigO lines).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/data_files.hpp"
#include "record_generator.hpp"

// Every heap block is counted by the size malloc gave it, so the peak is what the load
// really held, its allocator's rounding included.
namespace {
std::size_t g_live = 0;
std::size_t g_peak = 0;

void* counted_alloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  g_live += malloc_usable_size(p);
  if (g_live > g_peak) g_peak = g_live;
  return p;
}
void counted_free(void* p) noexcept {
  if (!p) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace abit {
namespace {

const std::vector<long> kSizes = {10000, 100000, 1000000};

struct Workspace {
  std::filesystem::path dir;
  Workspace() {
    std::string templ = (std::filesystem::temp_directory_path() / "data_files_bench_XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    dir = templ;
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The generated applicant file of `n` records, made on first use.
  std::string applicants(long n) {
    const std::string path = (dir / ("applicants_" + std::to_string(n) + ".dat")).string();
    if (!std::filesystem::exists(path) && !bench::write_applicant_file(path, n)) std::abort();
    return path;
  }
  std::string out(const char* name) const { return (dir / name).string(); }
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

std::size_t file_size(const std::string& path) { return std::filesystem::file_size(path); }

void set_rates(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_Load(benchmark::State& state) {
  const std::string path = workspace().applicants(state.range(0));
  const std::size_t bytes = file_size(path);
  double peak_ratio = 0;
  for (auto _ : state) {
    auto base = std::make_unique<ApplicantBase>();
    const std::size_t before = g_live;
    g_peak = g_live;
    const FileStatus status = base_load(*base, path);
    if (!status.ok() || base->size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("load failed");
      break;
    }
    peak_ratio = static_cast<double>(g_peak - before) / static_cast<double>(bytes);
    state.PauseTiming();
    base.reset();
    state.ResumeTiming();
  }
  state.counters["peak_heap_per_file_byte"] = peak_ratio;
  set_rates(state, bytes);
}

void BM_LoadBaselineGetline(benchmark::State& state) {
  const std::string path = workspace().applicants(state.range(0));
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::size_t total = 0;
    while (std::getline(in, line)) total += line.size();
    benchmark::DoNotOptimize(total);
  }
  set_rates(state, file_size(path));
}

void BM_LoadBaselineGetlineKeepAll(benchmark::State& state) {
  const std::string path = workspace().applicants(state.range(0));
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    benchmark::DoNotOptimize(lines.data());
    state.PauseTiming();
    lines = {};
    state.ResumeTiming();
  }
  set_rates(state, file_size(path));
}

// The real file services, with the flush to the disk timed apart from the save.
class TimedSyncLayer : public PosixFileLayer {
 public:
  explicit TimedSyncLayer(benchmark::State& state) : state_(state) {}
  int sync(Handle h) override { return timed([&] { return PosixFileLayer::sync(h); }); }
  int sync_directory_of(const std::string& path) override {
    return timed([&] { return PosixFileLayer::sync_directory_of(path); });
  }
  double seconds = 0;

 private:
  template <class F>
  int timed(F f) {
    state_.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    const int e = f();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state_.ResumeTiming();
    return e;
  }
  benchmark::State& state_;
};

ApplicantBase& base_of(long n) {
  static std::map<long, std::unique_ptr<ApplicantBase>> cache;
  auto& slot = cache[n];
  if (!slot) {
    slot = std::make_unique<ApplicantBase>();
    if (!base_load(*slot, workspace().applicants(n)).ok()) std::abort();
  }
  return *slot;
}

void BM_Save(benchmark::State& state) {
  const ApplicantBase& base = base_of(state.range(0));
  const std::string path = workspace().out("saved.dat");
  TimedSyncLayer layer(state);
  for (auto _ : state) {
    if (!base_save(base, path, layer).ok()) {
      state.SkipWithError("save failed");
      break;
    }
  }
  state.counters["fsync_s"] = benchmark::Counter(layer.seconds, benchmark::Counter::kAvgIterations);
  set_rates(state, file_size(path));
}

void BM_SaveBaselineBufferedWrite(benchmark::State& state) {
  // The very bytes the save writes, held as lines, written one by one through stdio.
  std::vector<std::string> lines;
  {
    std::ifstream in(workspace().applicants(state.range(0)), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line + "\n");
  }
  const std::string path = workspace().out("baseline.dat");
  for (auto _ : state) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    for (const auto& l : lines) std::fwrite(l.data(), 1, l.size(), out);
    std::fclose(out);
  }
  set_rates(state, file_size(path));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const long n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_LoadBaselineGetline)->Apply(sizes);
BENCHMARK(BM_LoadBaselineGetlineKeepAll)->Apply(sizes);
BENCHMARK(BM_Load)->Apply(sizes);
BENCHMARK(BM_SaveBaselineBufferedWrite)->Apply(sizes);
BENCHMARK(BM_Save)->Apply(sizes);

}  // namespace
}  // namespace abit

BENCHMARK_MAIN();
