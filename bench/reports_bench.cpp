// Building the student base and drawing the two tables to their final screens, for bases
// loaded from the generated files of 10^5, 10^6 and 3*10^6 records, each beside the getline
// baseline of the applicant file of that size (counter x_getline).
//   BM_WalkApplicants      base_for_each over the applicants, a copy of each record
//   BM_WalkApplicantViews  base_for_each_view, each record read in place
//   BM_BuildStudentBase    main-menu choice 6, the old students freed outside the timing
//   BM_ApplicantTable      view choice 1 up to the key that closes it
//   BM_StudentTable        view choice 2 (the students built from the applicants)
// Goals: the build and each table at most 0.5x getline, all of them linear.

#include <memory>

#include "base/base.hpp"
#include "base/data_files.hpp"
#include "bench_support.hpp"
#include "console/console.hpp"
#include "reports/build_student_base.hpp"
#include "reports/tables.hpp"

namespace applicants {
namespace {

using bench::KeyTerminal;
using bench::ManualTimer;
using bench::Workspace;

// The applicants of each size, loaded once and kept for every benchmark of that size; the
// students are built from them on first use.
Bases& bases_of(long n) {
  static std::map<long, std::unique_ptr<Bases>> cache;
  auto& slot = cache[n];
  if (!slot) {
    slot = std::make_unique<Bases>();
    if (!base_load(slot->applicants, Workspace::get().applicants(n)).ok()) std::abort();
  }
  return *slot;
}

Bases& with_students(long n) {
  Bases& bases = bases_of(n);
  if (bases.students.size() != bases.applicants.size()) {
    KeyTerminal terminal(" ");
    Console console(terminal);
    build_student_base(console, bases.applicants, bases.students);
  }
  return bases;
}

double baseline_of(benchmark::State& state) {
  return bench::getline_seconds(Workspace::get().applicants(state.range(0)));
}

// `walk(base, visitor)` over the applicants, the visitor summing the sexes' lengths.
template <class Walk>
void walk_benchmark(benchmark::State& state, Walk walk) {
  const Bases& bases = bases_of(state.range(0));
  const double baseline = baseline_of(state);
  ManualTimer timer(state);
  for (auto _ : state) {
    std::size_t bytes = 0;
    // Every field read, as a real visitor does: a walk that reads one lets the compiler leave
    // the others undecoded, which no command can count on.
    timer.run([&] {
      walk(bases.applicants, [&](const auto& a) {
        for_each_field<ApplicantRecord>([&](auto i) {
          if constexpr (kField<ApplicantRecord, i>.type == FieldType::kText) {
            bytes += field<i>(a).size();
          } else {
            bytes += static_cast<std::size_t>(field<i>(a));
          }
        });
      });
    });
    benchmark::DoNotOptimize(bytes);
  }
  timer.finish(baseline);
}

void BM_WalkApplicants(benchmark::State& state) {
  walk_benchmark(state, [](const ApplicantBase& b, auto visit) { base_for_each(b, visit); });
}

void BM_WalkApplicantViews(benchmark::State& state) {
  walk_benchmark(state, [](const ApplicantBase& b, auto visit) { base_for_each_view(b, visit); });
}

void BM_BuildStudentBase(benchmark::State& state) {
  Bases& bases = bases_of(state.range(0));
  const double baseline = baseline_of(state);
  KeyTerminal terminal(" ");
  Console console(terminal);
  ManualTimer timer(state);
  for (auto _ : state) {
    // The build clears the old students first; freeing them is not what is measured.
    base_clear(bases.students);
    timer.run([&] { build_student_base(console, bases.applicants, bases.students); });
  }
  if (bases.students.size() != bases.applicants.size()) state.SkipWithError("wrong size");
  timer.finish(baseline);
}

template <class Show, class Base>
void table_benchmark(benchmark::State& state, Show show, const Base& base) {
  const double baseline = baseline_of(state);
  KeyTerminal terminal(" ");
  Console console(terminal);
  ManualTimer timer(state);
  for (auto _ : state) {
    timer.run([&] { show(console, base); });
    benchmark::DoNotOptimize(console.screen());
  }
  timer.finish(baseline);
}

void BM_ApplicantTable(benchmark::State& state) {
  table_benchmark(state, show_applicant_table, bases_of(state.range(0)).applicants);
}

void BM_StudentTable(benchmark::State& state) {
  table_benchmark(state, show_student_table, with_students(state.range(0)).students);
}

BENCHMARK(BM_WalkApplicants)->Apply(bench::standard_setup);
BENCHMARK(BM_WalkApplicantViews)->Apply(bench::standard_setup);
BENCHMARK(BM_BuildStudentBase)->Apply(bench::standard_setup);
BENCHMARK(BM_ApplicantTable)->Apply(bench::standard_setup);
BENCHMARK(BM_StudentTable)->Apply(bench::standard_setup);

}  // namespace
}  // namespace applicants

BENCHMARK_MAIN();
