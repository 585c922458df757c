// The peak memory of the program's start-up read, for comparing the file mode with a store:
//   startup_memory FILE        the data file read as the program's start reads it
//   startup_memory STORE-URI   the shared list read as the program's start reads it
// prints "PEAK_KIB" (the process's high-water mark of resident memory, VmHWM) and the count
// of applicants read. Run it once per measurement: the mark is the whole process's.

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "base/data_files.hpp"
#include "list/applicant_list.hpp"
#include "store/store.hpp"

namespace {

long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: startup_memory FILE|STORE-URI\n", stderr);
    return 2;
  }
  const std::string what = argv[1];
  applicants::ApplicantBase base;
  try {
    if (applicants::store::is_store_uri(what)) {
      applicants::ApplicantList list(
          base, applicants::store::open_store(what, applicants::store::Open::kExisting));
      list.load();
      std::printf("%ld %zu\n", peak_kib(), base.size());
      return 0;
    }
    if (!applicants::base_load(base, what).ok()) {
      std::fprintf(stderr, "startup_memory: %s cannot be read\n", what.c_str());
      return 1;
    }
  } catch (const applicants::store::StoreError& e) {
    std::fprintf(stderr, "startup_memory: %s\n", e.what());
    return 1;
  }
  std::printf("%ld %zu\n", peak_kib(), base.size());
  return 0;
}
