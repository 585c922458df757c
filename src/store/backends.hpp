#pragma once
// The two back ends behind open_store.

#include <memory>
#include <string>

#include "store/store.hpp"

namespace applicants::store {

// The version of the store's tables this program makes and reads. A store of an older
// version is brought up to date by its owner's program; one of a newer is refused.
inline constexpr int kSchemaVersion = 1;

// The faults of a schema of another version than kSchemaVersion, for the store `name`.
StoreError newer_schema(const std::string& name, long long version);
StoreError older_schema(const std::string& name, long long version);

// How long a change waits for another program's lock on the database file before it gives
// up (and the change waits in the program's outbox): short enough that no screen hangs.
inline constexpr int kBusyTimeoutMs = 2500;
// How long a connection to a PostgreSQL server may take, unless the URI says otherwise.
inline constexpr int kConnectTimeoutSeconds = 3;
// How long a PostgreSQL server may stay silent while the program waits for its answer; the
// link is given up then (a frozen network answers nothing, and closes nothing either).
inline constexpr int kAnswerTimeoutMs = 4000;
// How often a server that could not be reached is tried again, in the background.
inline constexpr int kReconnectSeconds = 2;

// `path` is the database file; `name` the store's name for messages.
std::unique_ptr<Store> open_sqlite_store(const std::string& path, const std::string& name,
                                         Open how);
// `uri` is a libpq connection URI.
std::unique_ptr<Store> open_postgres_store(const std::string& uri);

}  // namespace applicants::store
