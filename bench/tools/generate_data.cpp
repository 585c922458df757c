// Writes data files of made-up records for benchmarks and for trying the program on large
// bases:
//   generate_data [DIR [COUNT...]]
// gives DIR/applicants_COUNT.dat and DIR/students_COUNT.dat for each COUNT (by default
// 10000, 100000 and 1000000) in the current directory or DIR.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../record_generator.hpp"

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  std::vector<unsigned long long> counts;
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0') {
      std::fprintf(stderr, "generate_data: not a count: %s\n", argv[i]);
      return 2;
    }
    counts.push_back(n);
  }
  if (counts.empty()) counts = {10000, 100000, 1000000};
  for (const auto n : counts) {
    for (const bool students : {false, true}) {
      const std::string path =
          dir + "/" + (students ? "students_" : "applicants_") + std::to_string(n) + ".dat";
      const bool ok = students ? applicants::bench::write_student_file(path, n)
                               : applicants::bench::write_applicant_file(path, n);
      if (!ok) {
        std::perror(path.c_str());
        return 1;
      }
      std::printf("%s\n", path.c_str());
    }
  }
  return 0;
}
