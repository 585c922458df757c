// The web view at 10^5 and 10^6 applicants, without sockets (bench/web_wrk.sh measures
// requests per second over real ones, bench/web_update.py the time from a commit to the
// browser):
//   BM_Getline        the baseline: std::getline over the applicant file, keeping nothing
//   BM_FileLoad       base_load of that file, as the operators' program loads it
//   BM_WebStart       the server's start on that file: the load, the students built, every
//                     column's order sorted; counter order_bytes_per_record: what the orders
//                     of the applicants' columns take for each record
//   BM_Page/N/KIND    the server's time for one request through Site::respond, over many
//                     requests; counters median_us and p99_us. KIND: 0 the first page, 1 a
//                     page nine tenths deep in the list sorted by surname, 2 a search of a
//                     surname's beginning, 3 the ranking's first page, 4 its CSV
//   BM_ExportHtml     applicants --export html of the whole list, every page of both lists
// Goals at 10^6: every page under 5 ms median; the export of 10^5 within 2 s.

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/data_files.hpp"
#include "bench_support.hpp"
#include "web/feed.hpp"
#include "web/server.hpp"
#include "web/site.hpp"

namespace applicants {
namespace {

using bench::getline_seconds;
using bench::ManualTimer;
using bench::Workspace;

const std::vector<long> kWebSizes =
    bench::quick() ? std::vector<long>{1000} : std::vector<long>{100'000, 1'000'000};

void web_setup(benchmark::internal::Benchmark* b) {
  for (const long n : kWebSizes) b->Arg(n);
  b->UseManualTime()->Unit(benchmark::kMillisecond);
  if (bench::quick()) {
    b->Iterations(1);
  } else {
    b->Repetitions(3)->ReportAggregatesOnly(true)->MinTime(0.2);
  }
}

// The lists of one generated file, made once for all the page benchmarks of its size.
struct Served {
  web::Lists lists;
  std::unique_ptr<web::Feed> feed;
};

std::unique_ptr<Served> open_served(const std::string& path) {
  auto served = std::make_unique<Served>();
  std::ostringstream err;
  std::string error;
  served->feed = web::open_feed(path, "", served->lists, err, error);
  if (!served->feed) std::abort();
  return served;
}

Served& served(long n) {
  static std::map<long, std::unique_ptr<Served>> cache;
  auto& slot = cache[n];
  if (!slot) slot = open_served(Workspace::get().applicants(n));
  return *slot;
}

void BM_Getline(benchmark::State& state) {
  const std::string path = Workspace::get().applicants(state.range(0));
  ManualTimer timer(state);
  for (auto _ : state) timer.run([&] { bench::getline_pass(path); });
  timer.finish(getline_seconds(path));
}

void BM_FileLoad(benchmark::State& state) {
  const std::string path = Workspace::get().applicants(state.range(0));
  const double baseline = getline_seconds(path);
  ManualTimer timer(state);
  for (auto _ : state) {
    auto base = std::make_unique<ApplicantBase>();
    timer.run([&] {
      if (!base_load(*base, path).ok()) std::abort();
    });
  }
  timer.finish(baseline);
}

void BM_WebStart(benchmark::State& state) {
  const std::string path = Workspace::get().applicants(state.range(0));
  const double baseline = getline_seconds(path);
  ManualTimer timer(state);
  double per_record = 0;
  for (auto _ : state) {
    std::unique_ptr<Served> s;
    timer.run([&] { s = open_served(path); });
    per_record = static_cast<double>(s->lists.read()->applicants.order_bytes_per_row());
  }
  state.counters["order_bytes_per_record"] = per_record;
  timer.finish(baseline);
}

enum PageKind { kFirst, kDeepSorted, kSearch, kRanking, kRankingCsv };

web::Request request_for(PageKind kind, long n) {
  web::Request r;
  switch (kind) {
    case kFirst: break;
    case kDeepSorted:
      r.params = {{"sort", "surname"}, {"page", std::to_string(std::max(1L, n / 50 * 9 / 10))}};
      break;
    case kSearch: r.params = {{"q", "Ив"}}; break;
    case kRanking: r.path = "/ranking"; break;
    case kRankingCsv:
      r.path = "/ranking";
      r.params = {{"format", "csv"}};
      break;
  }
  return r;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// Each iteration is a batch of requests, each timed on its own, so the median and the 99th
// percentile are of single requests.
void BM_Page(benchmark::State& state) {
  const long n = state.range(0);
  const auto kind = static_cast<PageKind>(state.range(1));
  const std::string path = Workspace::get().applicants(n);
  const double baseline = getline_seconds(path);
  const web::Site site(served(n).lists, {});
  const web::Request request = request_for(kind, n);
  const int batch = bench::quick() ? 3 : 100;
  std::vector<double> times;
  std::size_t bytes = 0;
  ManualTimer timer(state);
  for (auto _ : state) {
    timer.run([&] {
      for (int i = 0; i < batch; ++i) {
        const double t = bench::timed([&] {
          const web::Response response = site.respond(request);
          if (response.status != 200) std::abort();
          bytes = response.body.size();
        });
        times.push_back(t);
      }
    });
  }
  state.counters["median_us"] = quantile(times, 0.5) * 1e6;
  state.counters["p99_us"] = quantile(times, 0.99) * 1e6;
  state.counters["body_bytes"] = static_cast<double>(bytes);
  timer.finish(baseline * batch);
}

void page_args(benchmark::internal::Benchmark* b) {
  for (const long n : kWebSizes) {
    for (int kind = kFirst; kind <= kRankingCsv; ++kind) b->Args({n, kind});
  }
  b->UseManualTime()->Unit(benchmark::kMillisecond);
  if (bench::quick()) {
    b->Iterations(1);
  } else {
    b->MinTime(0.5);
  }
}

void BM_ExportHtml(benchmark::State& state) {
  const std::string path = Workspace::get().applicants(state.range(0));
  const double baseline = getline_seconds(path);
  const std::string dir = Workspace::get().out("export_" + std::to_string(state.range(0)));
  ManualTimer timer(state);
  for (auto _ : state) {
    std::ostringstream err;
    web::ExportHtmlOptions options;
    options.directory = dir;
    options.source = path;
    timer.run([&] {
      if (web::export_html(options, err) != 0) std::abort();
    });
  }
  timer.finish(baseline);
}

BENCHMARK(BM_Getline)->Apply(web_setup);
BENCHMARK(BM_FileLoad)->Apply(web_setup);
BENCHMARK(BM_WebStart)->Apply(web_setup);
BENCHMARK(BM_Page)->Apply(page_args);
BENCHMARK(BM_ExportHtml)
    ->Arg(bench::quick() ? 1000 : 100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::quick() ? 1 : 3);

}  // namespace
}  // namespace applicants

BENCHMARK_MAIN();
