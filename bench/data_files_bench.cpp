// Loading and saving data files of 10^5, 10^6 and 3*10^6 records.
//   BM_Getline           the baseline: std::getline over the applicant file, keeping nothing
//   BM_LoadApplicants    base_load of that file into an empty base; counter
//                        base_bytes_per_file_byte: the memory the loaded base holds over the
//                        file's size (tools/terminal_probe measures the whole program's peak)
//   BM_LoadStudents      the same for a student file
//   BM_LoadOneCore       the applicants' load with this thread held to one processor, as
//                        under taskset -c 0: the single-thread path, no worker started
//   BM_LoadStudentsOneCore  the students' load held to one processor
//   BM_ReadOnly          read() of the applicant file in the load's blocks, nothing else: the
//                        least a load through read() can take
//   BM_SaveApplicants    base_save of the loaded base to a new file; its flush to the disk is
//                        timed apart (counter fsync_s); counter x_write: the save over writing
//                        the same bytes line by line through one stdio buffer, measured in
//                        the same run
//   BM_SaveOneCore       the same save held to one processor
// Goals: the start-up load at most 1.5x getline (program_bench measures it through the
// whole program), 1.3x on one core; the save at most 1.0x getline; all of it linear.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/bulk_load.hpp"
#include "base/data_files.hpp"
#include "bench_support.hpp"

namespace applicants {
namespace {

using bench::getline_seconds;
using bench::ManualTimer;
using bench::Workspace;

std::size_t file_size(const std::string& path) { return std::filesystem::file_size(path); }

void BM_Getline(benchmark::State& state) {
  const std::string path = Workspace::get().applicants(state.range(0));
  ManualTimer timer(state);
  for (auto _ : state) timer.run([&] { bench::getline_pass(path); });
  timer.finish(getline_seconds(path), file_size(path));
}

template <class Record>
void load_benchmark(benchmark::State& state, const std::string& path) {
  const std::size_t bytes = file_size(path);
  const double baseline = getline_seconds(path);
  // Every chunk from the kernel anew, as in a program's first load: without this the
  // allocator keeps the memory of the previous iteration's base and the kernel's zeroing of
  // the pages (huge ones included) is never timed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  ManualTimer timer(state);
  double base_ratio = 0;
  for (auto _ : state) {
    auto base = std::make_unique<Base<Record>>();
    FileStatus status;
    timer.run([&] { status = base_load(*base, path); });
    if (!status.ok() || base->size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("load failed");
      break;
    }
    base_ratio = static_cast<double>(base->storage_bytes()) / static_cast<double>(bytes);
  }
  state.counters["base_bytes_per_file_byte"] = base_ratio;
  timer.finish(baseline, bytes);
}

void BM_LoadApplicants(benchmark::State& state) {
  load_benchmark<ApplicantRecord>(state, Workspace::get().applicants(state.range(0)));
}

void BM_LoadStudents(benchmark::State& state) {
  load_benchmark<StudentRecord>(state, Workspace::get().students(state.range(0)));
}

// A file's bytes through read(), in blocks.
class ReadSource : public ByteSource {
 public:
  explicit ReadSource(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0) std::abort();
  }
  ~ReadSource() override { ::close(fd_); }
  Result read(char* buffer, std::size_t size) override {
    const ssize_t n = ::read(fd_, buffer, size);
    return n < 0 ? Result{0, errno} : Result{static_cast<std::size_t>(n), 0};
  }

 private:
  int fd_;
};

void BM_LoadOneCore(benchmark::State& state) {
  const bench::OneCore one_core;
  load_benchmark<ApplicantRecord>(state, Workspace::get().applicants(state.range(0)));
}

void BM_LoadStudentsOneCore(benchmark::State& state) {
  const bench::OneCore one_core;
  load_benchmark<StudentRecord>(state, Workspace::get().students(state.range(0)));
}

void BM_ReadOnly(benchmark::State& state) {
  const std::string path = Workspace::get().applicants(state.range(0));
  const double baseline = getline_seconds(path);
  const std::size_t block = LoadOptions().block_bytes;
  std::vector<std::unique_ptr<char[]>> buffers;
  for (unsigned i = 0; i < LoadOptions().workers + 2; ++i) buffers.emplace_back(new char[block]);
  ManualTimer timer(state);
  for (auto _ : state) {
    timer.run([&] {
      ReadSource source(path);
      for (std::size_t i = 0; source.read(buffers[i % buffers.size()].get(), block).bytes > 0;
           ++i) {
      }
    });
  }
  timer.finish(baseline, file_size(path));
}

// The real file services, with the flush to the disk timed apart from the save.
class TimedSyncLayer : public PosixFileLayer {
 public:
  FileResult<TempFile> create_temp(const std::string& target) override {
    FileResult<TempFile> made = PosixFileLayer::create_temp(target);
    if (made.ok()) made.value.file = std::make_unique<TimedFile>(*this, std::move(made.value.file));
    return made;
  }
  int sync_directory_of(const std::string& path) override {
    return timed([&] { return PosixFileLayer::sync_directory_of(path); });
  }
  double seconds = 0;

 private:
  class TimedFile : public OpenFileDecorator {
   public:
    TimedFile(TimedSyncLayer& layer, std::unique_ptr<OpenFile> inner)
        : OpenFileDecorator(std::move(inner)), layer_(layer) {}
    int sync() override {
      return layer_.timed([&] { return inner().sync(); });
    }

   private:
    TimedSyncLayer& layer_;
  };

  template <class F>
  int timed(F f) {
    int e = 0;
    seconds += bench::timed([&] { e = f(); });
    return e;
  }
};

// The bytes of `path` written to `out` one line at a time through one stdio buffer.
double buffered_write_seconds(const std::string& path, const std::string& out) {
  std::string content(file_size(path), '\0');
  {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in || std::fread(content.data(), 1, content.size(), in) != content.size()) std::abort();
    std::fclose(in);
  }
  return bench::median_of_three([&] {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    std::size_t start = 0;
    while (start < content.size()) {
      std::size_t end = content.find('\n', start);
      end = end == std::string::npos ? content.size() : end + 1;
      std::fwrite(content.data() + start, 1, end - start, f);
      start = end;
    }
    std::fclose(f);
  });
}

void save_benchmark(benchmark::State& state) {
  static std::map<long, std::unique_ptr<ApplicantBase>> loaded;
  auto& base = loaded[state.range(0)];
  const std::string source = Workspace::get().applicants(state.range(0));
  if (!base) {
    base = std::make_unique<ApplicantBase>();
    if (!base_load(*base, source).ok()) std::abort();
  }
  const std::string path = Workspace::get().out("saved.dat");
  const double baseline = getline_seconds(source);
  const double raw = buffered_write_seconds(source, Workspace::get().out("written.dat"));
  TimedSyncLayer layer;
  double total = 0;
  for (auto _ : state) {
    const double synced_before = layer.seconds;
    FileStatus status;
    const double t = bench::timed([&] { status = base_save(*base, path, layer); });
    const double own = t - (layer.seconds - synced_before);
    total += own;
    state.SetIterationTime(own);
    if (!status.ok()) {
      state.SkipWithError("save failed");
      break;
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["fsync_s"] = n ? layer.seconds / n : 0;
  state.counters["x_write"] = n && raw > 0 ? total / n / raw : 0;
  state.counters["x_getline"] = n && baseline > 0 ? total / n / baseline : 0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file_size(path)));
  state.SetComplexityN(state.range(0));
}

void BM_SaveApplicants(benchmark::State& state) { save_benchmark(state); }

void BM_SaveOneCore(benchmark::State& state) {
  const bench::OneCore one_core;
  save_benchmark(state);
}

BENCHMARK(BM_Getline)->Apply(bench::standard_setup);
BENCHMARK(BM_LoadApplicants)->Apply(bench::standard_setup);
BENCHMARK(BM_LoadStudents)->Apply(bench::standard_setup);
BENCHMARK(BM_LoadOneCore)->Apply(bench::standard_setup);
BENCHMARK(BM_LoadStudentsOneCore)->Apply(bench::standard_setup);
BENCHMARK(BM_ReadOnly)->Apply(bench::standard_setup);
BENCHMARK(BM_SaveApplicants)->Apply(bench::standard_setup);
BENCHMARK(BM_SaveOneCore)->Apply(bench::standard_setup);

}  // namespace
}  // namespace applicants

BENCHMARK_MAIN();
