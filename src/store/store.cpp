/*
 * Chooses the backend for a store URI by its prefix, builds the errors for a list whose schema
 * version differs from the program's, and draws the random tokens that mark changes. The prefixes
 * are tested both in is_store_uri and in open_store, so a new one must go into both.
 */
#include "store/store.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>

#include "base/messages.hpp"
#include "store/backends.hpp"

namespace applicants::store {

bool is_store_uri(std::string_view uri) {
  return uri.starts_with("sqlite:") || uri.starts_with("postgresql://") ||
         uri.starts_with("postgres://");
}

std::unique_ptr<Store> open_store(std::string_view uri, Open how) {
  const std::string name(uri);
  if (uri.starts_with("sqlite:")) {
    // Seven is the length of "sqlite:", so "sqlite:data/a.db" gives the relative path "data/a.db".
    const std::string path(uri.substr(7));
    if (path.empty()) throw StoreError(Fault::kUnusable, name + ": " + _("no database file named"));
    return open_sqlite_store(path, name, how);
  }
  if (uri.starts_with("postgresql://") || uri.starts_with("postgres://")) {
    return open_postgres_store(name);
  }
  throw StoreError(
      Fault::kUnusable,
      name + ": " + _("not a store (sqlite:PATH, postgresql://... or postgres://...)"));
}

StoreError newer_schema(const std::string& name, long long version) {
  return StoreError(
      Fault::kUnusable,
      name + ": " +
          worded(_("the list was made by a newer program (its schema is version {0}, this "
                   "program's {1})"),
                 {std::to_string(version), std::to_string(kSchemaVersion)}));
}

// Returned, not thrown, so the caller writes the throw; kNoRight because the owner can still cure
// it.
StoreError older_schema(const std::string& name, long long version) {
  return StoreError(
      Fault::kNoRight,
      name + ": " +
          worded(_("the list's schema is version {0}, older than this program's {1}: the owner "
                   "must start the program on it once to bring it up to date"),
                 {std::to_string(version), std::to_string(kSchemaVersion)}));
}

std::string new_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // No weaker source is tried: a repeated token would make a new change pass for one already
    // committed.
    if (n <= 0) throw StoreError(Fault::kUnusable, _("no random numbers for a change's token"));
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    // High half first: 0x3f becomes "3f", and 16 bytes make 32 characters.
    token += kHex[b >> 4];
    token += kHex[b & 0xF];
  }
  return token;
}

}  // namespace applicants::store
