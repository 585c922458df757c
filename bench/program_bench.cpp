// The whole program in-process, on a terminal that types and shows nothing:
//   BM_StartupLoad   start with a "bit.dat" of n applicants in the current directory, then
//                    choice 7: the main window, the start-up load, the menu and the exit,
//                    freeing the base included
//   BM_StartupBuild  the same with choice 6 (build BSTUD) and a key before the exit
// Goal: the start-up load at most 1.5x getline of the same file. tools/terminal_probe does
// the same with the real program on a pseudo-terminal and reports its peak memory.

#include <filesystem>

#include "app/program.hpp"
#include "bench_support.hpp"
#include "support/program_calls.hpp"

namespace applicants {
namespace {

using bench::KeyTerminal;
using bench::ManualTimer;
using bench::Workspace;

// Runs the program in the directory of `path` with `keys` typed.
void program_benchmark(benchmark::State& state, const std::string& keys) {
  const std::string path = Workspace::get().applicants(state.range(0));
  const double baseline = bench::getline_seconds(path);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(path).parent_path());
  ManualTimer timer(state);
  for (auto _ : state) {
    KeyTerminal terminal(keys);
    int status = -1;
    timer.run([&] { status = test::run(terminal); });
    if (status != 0) {
      state.SkipWithError("the program failed");
      break;
    }
  }
  std::filesystem::current_path(previous);
  timer.finish(baseline, std::filesystem::file_size(path));
}

void BM_StartupLoad(benchmark::State& state) { program_benchmark(state, "7\r"); }
void BM_StartupBuild(benchmark::State& state) { program_benchmark(state, "6\r 7\r"); }

BENCHMARK(BM_StartupLoad)->Apply(bench::standard_setup);
BENCHMARK(BM_StartupBuild)->Apply(bench::standard_setup);

}  // namespace
}  // namespace applicants

BENCHMARK_MAIN();
