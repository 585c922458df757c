// Deleting and editing applicants through the commands themselves (scripted keys, a terminal
// that shows nothing), in bases loaded from the generated files. The applicant acted on is
// the last one, with a number and a surname no other has, so every search walks the whole
// base; it is put back outside the timing. Counter x_getline: the command over the getline
// baseline of the applicant file of that size.
//   BM_DeleteBySurname, BM_DeleteByNumber, BM_EditBySurname (every answer kept)
//   BM_DeleteEverySurnamesake  deletion by one surname, one command after another, until
//                              none is left; counter ns_per_deletion_record: the time over
//                              (deletions x records)
// Goals: one deletion or edit at 10^6 at most 0.25x getline; the whole run of deletions at
// 10^5 records well under 10 s.

#include <memory>

#include "base/base.hpp"
#include "base/data_files.hpp"
#include "bench_support.hpp"
#include "console/console.hpp"
#include "maintenance/delete_records.hpp"
#include "maintenance/edit_applicant.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;
using bench::KeyTerminal;
using bench::ManualTimer;
using bench::Workspace;

constexpr std::int16_t kMarkedNumber = -1;  // the generator numbers from 0 up
const std::string kMarkedSurname{"Последняя"_cp866};

ApplicantRecord marked() {
  ApplicantRecord a = bench::make_applicant(0);
  a.number = kMarkedNumber;
  a.full_name.surname = kMarkedSurname;
  return a;
}

// The applicants of `n`, loaded once, with the marked applicant last.
ApplicantBase& base_of(long n) {
  static std::map<long, std::unique_ptr<ApplicantBase>> cache;
  auto& slot = cache[n];
  if (!slot) {
    slot = std::make_unique<ApplicantBase>();
    if (!base_load(*slot, Workspace::get().applicants(n)).ok()) std::abort();
    base_append(*slot, marked());
  }
  return *slot;
}

// Runs `command` with `keys` typed; it must take the marked applicant out of the base (a
// deletion) or to its end (an edit), which `restore` undoes outside the timing.
template <class Command, class Restore>
void command_benchmark(benchmark::State& state, const std::string& keys, Command command,
                       Restore restore) {
  ApplicantBase& base = base_of(state.range(0));
  const double baseline = bench::getline_seconds(Workspace::get().applicants(state.range(0)));
  KeyTerminal terminal(keys);
  Console console(terminal);
  ManualTimer timer(state);
  for (auto _ : state) {
    terminal.rewind();
    timer.run([&] { command(console, base); });
    restore(base);
  }
  timer.finish(baseline);
}

void put_back(ApplicantBase& base) { base_append(base, marked()); }

// The commands on the base alone, as the program runs them without a store.
void delete_on_base(Console& console, ApplicantBase& base) {
  ApplicantList list(base);
  delete_records(console, list);
}
void edit_on_base(Console& console, ApplicantBase& base) {
  ApplicantList list(base);
  edit_applicant(console, list);
}

void BM_DeleteBySurname(benchmark::State& state) {
  command_benchmark(state, "2\r" + kMarkedSurname + "\r ", delete_on_base, put_back);
}

void BM_DeleteByNumber(benchmark::State& state) {
  command_benchmark(state, "1\r-1\r ", delete_on_base, put_back);
}

void BM_EditBySurname(benchmark::State& state) {
  command_benchmark(state, "2\r" + kMarkedSurname + "\r\r\r\r\r\r\r\r\r ", edit_on_base,
                    [](ApplicantBase&) {});
}

// One fresh base per size; deletions by the surname of the first applicant until a command
// finds none.
void BM_DeleteEverySurnamesake(benchmark::State& state) {
  const long n = state.range(0);
  const std::string path = Workspace::get().applicants(n);
  const std::string surname = bench::make_applicant(0).full_name.surname;
  KeyTerminal terminal("2\r" + surname + "\r ");
  Console console(terminal);
  std::size_t deletions = 0;
  double total = 0;
  for (auto _ : state) {
    ApplicantBase base;
    if (!base_load(base, path).ok()) std::abort();
    deletions = 0;
    const double t = bench::timed([&] {
      for (std::size_t before = base.size() + 1; base.size() < before; ++deletions) {
        before = base.size();
        terminal.rewind();
        delete_on_base(console, base);
      }
    });
    --deletions;  // the last command found nobody
    total += t;
    state.SetIterationTime(t);
  }
  const double per = total / static_cast<double>(state.iterations());
  state.counters["deletions"] = static_cast<double>(deletions);
  state.counters["ns_per_deletion_record"] =
      deletions ? per * 1e9 / (static_cast<double>(deletions) * static_cast<double>(n)) : 0;
}

BENCHMARK(BM_DeleteBySurname)->Apply(bench::standard_setup);
BENCHMARK(BM_DeleteByNumber)->Apply(bench::standard_setup);
BENCHMARK(BM_EditBySurname)->Apply(bench::standard_setup);
BENCHMARK(BM_DeleteEverySurnamesake)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace applicants

BENCHMARK_MAIN();
