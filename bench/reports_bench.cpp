// Building the student base and drawing the applicant table for large bases, beside the
// load of the same applicants from a data file (and, as the design's baseline, reading that
// file line by line with std::getline), so the ratios survive a noisy machine.
//
// Goals: the build takes at most half the load's time, drawing the table up to its final
// screen at most the load's time, and all of them grow linearly (see the BigO lines).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "base/base.hpp"
#include "base/data_files.hpp"
#include "console/console.hpp"
#include "terminal/cp866.hpp"
#include "reports/tables.hpp"
#include "reports/build_student_base.hpp"

namespace abit {
namespace {

// A terminal that shows nothing and has a key ready at every wait; tones take no time.
class NullTerminal : public Terminal {
 public:
  void show(const Screen&, std::optional<Position>) override {}
  std::optional<Key> next_key(std::optional<Clock::time_point> deadline) override {
    if (deadline) return std::nullopt;
    return Key{' ', 0};
  }
  void tone(int, int) override {}
};

// Applicants of realistic length: Russian names, a sex, a sheet number and marks.
ApplicantRecord make_applicant(int i) {
  static const std::array<std::string, 8> kSurnames = {
      cp866::from_utf8("Иванов"),    cp866::from_utf8("Петрова"),
      cp866::from_utf8("Сидоренко"), cp866::from_utf8("Кузнецов"),
      cp866::from_utf8("Смирнова"),  cp866::from_utf8("Волков"),
      cp866::from_utf8("Лебедева"),  cp866::from_utf8("Новиков")};
  static const std::array<std::string, 5> kFirst = {
      cp866::from_utf8("Иван"), cp866::from_utf8("Анна"), cp866::from_utf8("Сергей"),
      cp866::from_utf8("Мария"), cp866::from_utf8("Николай")};
  static const std::array<std::string, 5> kPatronymic = {
      cp866::from_utf8("Иванович"), cp866::from_utf8("Петровна"),
      cp866::from_utf8("Сергеевич"), cp866::from_utf8("Андреевна"),
      cp866::from_utf8("Николаевич")};
  static const std::array<std::string, 2> kSex = {cp866::from_utf8("м"), cp866::from_utf8("ж")};
  ApplicantRecord a;
  a.number = static_cast<std::int16_t>(i % 30000);
  a.full_name = {kSurnames[i % 8], kFirst[i % 5], kPatronymic[(i / 5) % 5]};
  a.sex = kSex[i % 2];
  a.sheet_number = static_cast<std::int16_t>(1000 + i % 9000);
  a.marks = {static_cast<std::int16_t>(2 + i % 4), static_cast<std::int16_t>(2 + (i / 4) % 4),
             static_cast<std::int16_t>(2 + (i / 16) % 4)};
  return a;
}

// One base per size, built once and kept for every benchmark of that size.
Bases& bases_of(int n) {
  static std::map<int, std::unique_ptr<Bases>> cache;
  auto& slot = cache[n];
  if (!slot) {
    slot = std::make_unique<Bases>();
    for (int i = 0; i < n; ++i) base_append(slot->applicants, make_applicant(i));
  }
  return *slot;
}

struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("reports_bench_" + std::to_string(::getpid()));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The data file of the same applicants, written once per size through base_save.
const std::string& file_of(int n) {
  static TempDir dir;
  static std::map<int, std::string> files;
  auto& name = files[n];
  if (name.empty()) {
    name = (dir.path / ("bit_" + std::to_string(n) + ".dat")).string();
    const FileStatus status = base_save(bases_of(n).applicants, name);
    if (!status.ok()) {
      name.clear();
      throw std::runtime_error("cannot write the benchmark's data file");
    }
  }
  return name;
}

void BM_LoadApplicants(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = file_of(n);
  ApplicantBase base;
  for (auto _ : state) {
    state.PauseTiming();
    base_clear(base);
    state.ResumeTiming();
    const FileStatus status = base_load(base, path);
    if (!status.ok()) state.SkipWithError("load failed");
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
  state.SetComplexityN(n);
}

void BM_GetlineBaseline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = file_of(n);
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::size_t lines = 0;
    while (std::getline(in, line)) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

// What every command that lists a base pays before it does anything: a copy of each record.
void BM_WalkApplicants(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Bases& bases = bases_of(n);
  for (auto _ : state) {
    std::size_t bytes = 0;
    base_for_each(bases.applicants, [&](const ApplicantRecord& a) { bytes += a.sex.size(); });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void BM_BuildStudentBase(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bases& bases = bases_of(n);
  NullTerminal terminal;
  Console console(terminal);
  for (auto _ : state) {
    // The build clears the old students first; freeing the previous run's students is not
    // what is measured.
    state.PauseTiming();
    base_clear(bases.students);
    state.ResumeTiming();
    build_student_base(console, bases);
  }
  if (bases.students.size() != static_cast<std::size_t>(n)) state.SkipWithError("wrong size");
  base_clear(bases.students);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void BM_DrawApplicantTable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Bases& bases = bases_of(n);
  NullTerminal terminal;
  Console console(terminal);
  for (auto _ : state) {
    show_applicant_table(console, bases.applicants);
    benchmark::DoNotOptimize(console.screen());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

#define SIZES Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_GetlineBaseline)->SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_LoadApplicants)->SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_WalkApplicants)->SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_BuildStudentBase)->SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_DrawApplicantTable)->SIZES->Complexity(benchmark::oN);

}  // namespace
}  // namespace abit

BENCHMARK_MAIN();
