// The shared store beside the file mode, in one run, at 10^5 and 10^6 applicants. Mode 0 is
// the file mode, 1 SQLite (a file in the run's directory), 2 PostgreSQL (a server of the
// run's own, commits flushed to the disk, over its Unix socket).
//   BM_StartupRead/mode/n   the start-up read of the list into the base: base_load of bit.dat,
//                           or the list's load() from the store; counter x_file: that time
//                           over the file's load measured in the same run.
//                           Goals at 10^6: SQLite within 10x, PostgreSQL within 20x.
//   BM_CommitEntry/mode     one entry made lasting, on a list of 10^5: in file mode the save
//                           of the list (the only way there), with a store the entry's commit
//                           through the list; counter median_ms.
//                           Goals: median under 2 ms on SQLite, 5 ms on PostgreSQL.
//   BM_CatchUp100/mode/n    catching up with 100 changes of another program (50 entries, 25
//                           edits, 25 deletions). Goal at 10^6: under 10 ms, flat in n.
//   BM_EightPrograms/mode   8 programs (threads, each with its own connection and list)
//                           entering 1000 applicants each at once; counter stored_once is 1
//                           when the store then holds all 8000 exactly once; items_per_second
//                           the throughput.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/data_files.hpp"
#include "bench_support.hpp"
#include "list/applicant_list.hpp"
#include "store/store.hpp"
#include "support/postgres_server.hpp"

namespace applicants {
namespace {

using bench::Workspace;

enum Mode { kFile = 0, kSqlite = 1, kPostgres = 2 };

test::PostgresServer& server() {
  static test::PostgresServer s(true);
  return s;
}

// The URI of a store named `name`, created empty on first use.
std::string store_uri(Mode mode, const std::string& name) {
  if (mode == kSqlite) return "sqlite:" + Workspace::get().out(name + ".db");
  static std::vector<std::string> made;
  if (std::find(made.begin(), made.end(), name) == made.end()) {
    server().sql("CREATE DATABASE " + name + " OWNER applicants_owner", true);
    made.push_back(name);
  }
  std::string uri = server().uri();
  uri.replace(uri.find("/applicants?"), 12, "/" + name + "?");
  return uri;
}

// A store holding the `n` applicants of the benchmark file, filled once.
std::string filled_store(Mode mode, long n, const std::string& name) {
  static std::vector<std::string> filled;
  std::string uri = store_uri(mode, name);
  if (std::find(filled.begin(), filled.end(), uri) != filled.end()) return uri;
  ApplicantBase file;
  if (!base_load(file, Workspace::get().applicants(n)).ok()) std::abort();
  ApplicantBase base;
  ApplicantList list(base, store::open_store(uri));
  list.load();
  if (list.replace_all(file) != ApplicantList::Outcome::kDone) std::abort();
  filled.push_back(uri);
  return uri;
}

double file_load_seconds(long n) {
  const std::string path = Workspace::get().applicants(n);
  return bench::median_of_three([&] {
    ApplicantBase base;
    base_load(base, path);
  });
}

void BM_StartupRead(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const long n = state.range(1);
  const double baseline = file_load_seconds(n);
  const std::string uri = mode == kFile ? "" : filled_store(mode, n, "read_" + std::to_string(n));
  double total = 0;
  for (auto _ : state) {
    auto base = std::make_unique<ApplicantBase>();
    double t = 0;
    if (mode == kFile) {
      t = bench::timed([&] { base_load(*base, Workspace::get().applicants(n)); });
    } else {
      auto s = store::open_store(uri);
      ApplicantList list(*base, std::move(s));
      t = bench::timed([&] { list.load(); });
    }
    if (base->size() != static_cast<std::size_t>(n)) {
      state.SkipWithError("short read");
      break;
    }
    state.SetIterationTime(t);
    total += t;
  }
  state.counters["x_file"] = total / static_cast<double>(state.iterations()) / baseline;
  state.SetItemsProcessed(state.iterations() * n);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_CommitEntry(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  constexpr long kList = 100'000;
  ApplicantBase base;
  std::unique_ptr<ApplicantList> list;
  if (mode == kFile) {
    base_load(base, Workspace::get().applicants(kList));
    list = std::make_unique<ApplicantList>(base);
  } else {
    list = std::make_unique<ApplicantList>(base,
                                           store::open_store(filled_store(mode, kList, "entries")));
    list->load();
  }
  const std::string out = Workspace::get().out("entry.dat");
  const ApplicantRecord r = bench::make_applicant(12345);
  // The stores filled before leave the disk flushing for a while; a commit's flush would
  // wait behind that.
  ::sync();
  std::vector<double> times;
  for (auto _ : state) {
    const double t = bench::timed([&] {
      if (list->append(r) != ApplicantList::Outcome::kDone) std::abort();
      if (mode == kFile && !base_save(base, out).ok()) std::abort();
    });
    state.SetIterationTime(t);
    times.push_back(t);
  }
  state.counters["median_ms"] = median(times) * 1000;
}

void BM_CatchUp100(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const long n = state.range(1);
  const std::string uri = filled_store(mode, n, "catch_up_" + std::to_string(n));
  ApplicantBase base;
  ApplicantList list(base, store::open_store(uri));
  list.load();
  auto other = store::open_store(uri);
  std::vector<store::RecordId> ids;
  other->read_all([&](const store::StoredApplicant& a) { ids.push_back(a.id); });
  std::size_t next_id = 0;
  const ApplicantRecord r = bench::make_applicant(777);
  for (auto _ : state) {
    // The other program's changes: not timed.
    for (int i = 0; i < 50; ++i) other->append(r, store::new_token());
    for (int i = 0; i < 25; ++i) other->replace(ids[next_id++], 1, r, store::new_token());
    for (int i = 0; i < 25; ++i) other->remove(ids[next_id++], 1, store::new_token());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a notification on its way
    const std::size_t expected = base.size() + 50 - 25;
    state.SetIterationTime(bench::timed([&] { list.catch_up(); }));
    if (base.size() != expected) {
      state.SkipWithError("the list did not catch up");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

constexpr int kPrograms = 8;
constexpr int kEach = 1000;

// Whether the store holds every (program, entry) pair of BM_EightPrograms exactly once.
bool stored_once(const std::string& uri) {
  std::vector<int> seen(std::size_t{kPrograms} * kEach, 0);
  std::size_t total = 0;
  store::open_store(uri)->read_all([&](const store::StoredApplicant& a) {
    ++total;
    const int p = a.record.number, i = a.record.sheet_number;
    if (p >= 0 && p < kPrograms && i >= 0 && i < kEach) {
      ++seen[static_cast<std::size_t>(p) * kEach + static_cast<std::size_t>(i)];
    }
  });
  return total == seen.size() &&
         std::all_of(seen.begin(), seen.end(), [](int c) { return c == 1; });
}

// Program `p`'s entries, through its list, until the store has taken them all.
void enter_as_program(ApplicantList& list, int p, std::atomic<int>& kept) {
  ApplicantRecord r = bench::make_applicant(static_cast<std::uint64_t>(p));
  for (int i = 0; i < kEach; ++i) {
    r.number = static_cast<std::int16_t>(p);
    r.sheet_number = static_cast<std::int16_t>(i);
    if (list.append(r) == ApplicantList::Outcome::kKept) ++kept;
  }
  while (list.waiting() > 0) list.catch_up();
}

void BM_EightPrograms(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  bool once = true;
  for (auto _ : state) {
    const std::string uri = store_uri(mode, "eight_" + std::to_string(state.iterations()));
    {
      ApplicantBase b;
      ApplicantList fresh(b, store::open_store(uri));
      fresh.load();
      ApplicantBase empty;
      fresh.replace_all(empty);
    }
    std::vector<std::unique_ptr<ApplicantBase>> bases;
    std::vector<std::unique_ptr<ApplicantList>> lists;
    for (int p = 0; p < kPrograms; ++p) {
      bases.push_back(std::make_unique<ApplicantBase>());
      lists.push_back(std::make_unique<ApplicantList>(*bases.back(), store::open_store(uri)));
      lists.back()->load();
    }
    ::sync();  // as for BM_CommitEntry
    std::atomic<int> kept{0};
    const double t = bench::timed([&] {
      std::vector<std::thread> programs;
      programs.reserve(kPrograms);
      for (int p = 0; p < kPrograms; ++p) {
        programs.emplace_back(
            [&, p] { enter_as_program(*lists[static_cast<std::size_t>(p)], p, kept); });
      }
      for (auto& program : programs) program.join();
    });
    state.SetIterationTime(t);
    once = once && stored_once(uri);
    state.counters["kept_then_committed"] = kept.load();
  }
  state.counters["stored_once"] = once ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * kPrograms * kEach);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const long n : {100'000L, 1'000'000L}) {
    for (const int mode : {kFile, kSqlite, kPostgres}) b->Args({mode, n});
  }
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_StartupRead)->Apply(sizes);
BENCHMARK(BM_CommitEntry)
    ->Arg(kFile)
    ->Arg(kSqlite)
    ->Arg(kPostgres)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK(BM_CatchUp100)
    ->Args({kSqlite, 100'000})
    ->Args({kSqlite, 1'000'000})
    ->Args({kPostgres, 100'000})
    ->Args({kPostgres, 1'000'000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_EightPrograms)
    ->Arg(kSqlite)
    ->Arg(kPostgres)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace applicants

BENCHMARK_MAIN();
