// The command-line tools of the real program, each run as its own process on files of 10^5,
// 10^6 and 3*10^6 applicants, beside the getline baseline of the same run:
//   BM_Check      applicants --check FILE
//   BM_Export     applicants --export csv FILE, standard output to /dev/null
//   BM_Import     applicants --import csv FILE.csv OUT.dat, from the export of the same file;
//                 its flush to the disk included
// each with a OneCore row: the process held to one processor, as under taskset -c 0. The
// counter peak_per_file_byte is the process's peak memory over the data file's size.
// APPLICANTS_PROGRAM names another build of the program to run instead (an older one, to
// compare with in the same run).
// Goals at 10^6: the check within 1.2x getline and under 0.1x the file in memory; the export
// within 2x getline; the import within 4x.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.hpp"

namespace applicants {
namespace {

using bench::Workspace;

struct Run {
  double seconds = 0;
  long peak_kb = 0;
  int status = -1;
};

// Runs the program with `args`, its standard output to `out` (a path), and waits for it.
Run run_program(const std::vector<std::string>& args, const char* out = "/dev/null") {
  std::vector<char*> argv;
  static std::string program =
      std::getenv("APPLICANTS_PROGRAM") ? std::getenv("APPLICANTS_PROGRAM") : APPLICANTS_BINARY;
  argv.push_back(program.data());
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  Run r;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, 1) < 0) _exit(126);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  r.seconds = bench::seconds_since(start);
  r.peak_kb = usage.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// `args` of the program timed over the iterations; `{file}` in them stands for the data file.
void tool_benchmark(benchmark::State& state, std::vector<std::string> args) {
  const std::string file = Workspace::get().applicants(state.range(0));
  const std::string csv = file + ".csv";
  for (std::string& a : args) {
    if (a == "{file}") a = file;
    if (a == "{csv}") a = csv;
    if (a == "{out}") a = Workspace::get().out("imported.dat");
  }
  if (!std::filesystem::exists(csv) &&
      run_program({"--export", "csv", file}, csv.c_str()).status != 0) {
    state.SkipWithError("no CSV to import");
    return;
  }
  const double baseline = bench::getline_seconds(file);
  bench::ManualTimer timer(state);
  long peak_kb = 0;
  for (auto _ : state) {
    Run r;
    timer.run([&] { r = run_program(args); });
    if (r.status != 0) {
      state.SkipWithError("the program failed");
      break;
    }
    peak_kb = std::max(peak_kb, r.peak_kb);
  }
  state.counters["peak_per_file_byte"] =
      static_cast<double>(peak_kb) * 1024 / static_cast<double>(std::filesystem::file_size(file));
  timer.finish(baseline, std::filesystem::file_size(file));
}

const std::vector<std::string> kCheck = {"--check", "{file}"};
const std::vector<std::string> kExport = {"--export", "csv", "{file}"};
const std::vector<std::string> kImport = {"--import", "csv", "{csv}", "{out}"};

void BM_Check(benchmark::State& state) { tool_benchmark(state, kCheck); }
void BM_Export(benchmark::State& state) { tool_benchmark(state, kExport); }
void BM_Import(benchmark::State& state) { tool_benchmark(state, kImport); }
void BM_CheckOneCore(benchmark::State& state) {
  const bench::OneCore one_core;
  tool_benchmark(state, kCheck);
}
void BM_ExportOneCore(benchmark::State& state) {
  const bench::OneCore one_core;
  tool_benchmark(state, kExport);
}
void BM_ImportOneCore(benchmark::State& state) {
  const bench::OneCore one_core;
  tool_benchmark(state, kImport);
}

BENCHMARK(BM_Check)->Apply(bench::standard_setup);
BENCHMARK(BM_CheckOneCore)->Apply(bench::standard_setup);
BENCHMARK(BM_Export)->Apply(bench::standard_setup);
BENCHMARK(BM_ExportOneCore)->Apply(bench::standard_setup);
BENCHMARK(BM_Import)->Apply(bench::standard_setup);
BENCHMARK(BM_ImportOneCore)->Apply(bench::standard_setup);

}  // namespace
}  // namespace applicants

BENCHMARK_MAIN();
