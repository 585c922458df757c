#pragma once
// Where a store test keeps its store: a fresh SQLite file, or a database on a PostgreSQL
// server of the test's own. The contract tests run on both.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/store.hpp"
#include "support/harness.hpp"
#include "support/postgres_server.hpp"
#include "support/temp_dir.hpp"

namespace applicants::test {

enum class Backend { kSqlite, kPostgres };

inline std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "Sqlite" : "Postgres";
}

class StoreSite {
 public:
  // A SQLite list is made at once, as the office's owner makes one, so that programs may
  // join it; a PostgreSQL one by the owner's first use.
  explicit StoreSite(Backend backend) : backend_(backend) {
    if (backend == Backend::kPostgres) {
      server_.emplace();
    } else {
      store::open_store(uri(), store::Open::kCreate);
    }
  }
  Backend backend() const { return backend_; }
  // The store's URI (for `role` on PostgreSQL).
  std::string uri(std::string_view role = "applicants_owner") const {
    if (backend_ == Backend::kSqlite) return "sqlite:" + (dir_.path() / "shared.db").string();
    return server_->uri(role);
  }
  std::unique_ptr<store::Store> open(std::string_view role = "applicants_owner") const {
    return store::open_store(uri(role));
  }
  PostgresServer& server() { return *server_; }
  const TempDir& dir() const { return dir_; }

 private:
  Backend backend_;
  TempDir dir_;
  std::optional<PostgresServer> server_;
};

// The records of a store in stored order.
inline std::vector<store::StoredApplicant> stored(store::Store& s) {
  std::vector<store::StoredApplicant> out;
  s.read_all([&](const store::StoredApplicant& a) { out.push_back(a); });
  return out;
}

inline std::vector<ApplicantRecord> stored_records(store::Store& s) {
  std::vector<ApplicantRecord> out;
  s.read_all([&](const store::StoredApplicant& a) { out.push_back(a.record); });
  return out;
}

}  // namespace applicants::test
