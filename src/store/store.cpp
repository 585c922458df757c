#include "store/store.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

#include "store/backends.hpp"

namespace applicants::store {

bool is_store_uri(std::string_view uri) {
  return uri.starts_with("sqlite:") || uri.starts_with("postgresql://") ||
         uri.starts_with("postgres://");
}

std::unique_ptr<Store> open_store(std::string_view uri, Open how) {
  const std::string name(uri);
  if (uri.starts_with("sqlite:")) {
    const std::string path(uri.substr(7));
    if (path.empty()) throw StoreError(Fault::kUnusable, name + ": no database file named");
    return open_sqlite_store(path, name, how);
  }
  if (uri.starts_with("postgresql://") || uri.starts_with("postgres://")) {
    return open_postgres_store(name);
  }
  throw StoreError(Fault::kUnusable,
                   name + ": not a store (sqlite:PATH, postgresql://... or postgres://...)");
}

std::string new_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw StoreError(Fault::kUnusable, "no random numbers for a change's token");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 0xF];
  }
  return token;
}

RecordId parts_to_read(RecordId first, RecordId end) {
  constexpr RecordId kPartsFrom = 200'000;  // ids: below this, one reader is as quick
  if (end - first < kPartsFrom) return 1;
  return std::min<RecordId>(4, std::thread::hardware_concurrency());
}

bool read_in_parts(RecordId first, RecordId end, RecordId parts, const PartReader& read_part,
                   const std::function<void(const StoredApplicant&)>& visit) {
  struct Part {
    RecordId from = 0, to = 0;  // ids [from, to)
    ListPart list;
    bool read = false;
  };
  std::vector<Part> part(static_cast<std::size_t>(parts));
  const RecordId step = (end - first + parts - 1) / parts;
  for (RecordId k = 0; k < parts; ++k) {
    part[static_cast<std::size_t>(k)].from = first + k * step;
    part[static_cast<std::size_t>(k)].to = std::min(end, first + (k + 1) * step);
  }
  std::vector<std::thread> readers;
  readers.reserve(part.size());
  for (Part& p : part) {
    readers.emplace_back([&p, &read_part] {
      try {
        p.read = read_part(p.from, p.to, p.list);
      } catch (...) {
        p.read = false;
      }
    });
  }
  for (std::thread& t : readers) t.join();
  if (!std::all_of(part.begin(), part.end(), [](const Part& p) { return p.read; })) {
    return false;
  }
  StoredApplicant a;
  for (Part& p : part) {
    std::size_t k = 0;
    base_for_each(p.list.records, [&](ApplicantRecord&& r) {
      a.id = p.list.ids[k].first;
      a.version = p.list.ids[k].second;
      ++k;
      a.record = std::move(r);
      visit(a);
    });
    base_clear(p.list.records);
  }
  return true;
}

}  // namespace applicants::store
