#pragma once
// What both fuzz targets need: bytes served in chunks of varying size, and a failure that
// libFuzzer reports with the input that caused it.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bulk_load.hpp"

namespace applicants::fuzz {

// Serves `data` in reads of at most `chunk` bytes (at least one); a read at or past `fail_at`
// fails with EIO.
class ChunkSource : public ByteSource {
 public:
  ChunkSource(std::string_view data, std::size_t chunk,
              std::size_t fail_at = std::string_view::npos)
      : data_(data), chunk_(std::max<std::size_t>(chunk, 1)), fail_at_(fail_at) {}
  Result read(char* buffer, std::size_t size) override {
    if (pos_ >= fail_at_) return {0, EIO};
    const std::size_t n = std::min({size, chunk_, data_.size() - pos_, fail_at_ - pos_});
    if (n == 0) return {0, 0};
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return {n, 0};
  }

 private:
  std::string_view data_;
  std::size_t chunk_;
  std::size_t fail_at_;
  std::size_t pos_ = 0;
};

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

}  // namespace applicants::fuzz
