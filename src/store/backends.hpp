#pragma once
// The two back ends behind open_store.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/base.hpp"
#include "store/store.hpp"

namespace applicants::store {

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

// A part of a long list as one reader reads it: the records packed (half the memory of
// records apart), their ids and versions beside them.
struct ListPart {
  ApplicantBase records;
  std::vector<std::pair<RecordId, Version>> ids;
};

// Reads the ids [from, to) of the list into `part`, on a connection of its own; false when
// it could not, or could not see the list the caller sees.
using PartReader = std::function<bool(RecordId from, RecordId to, ListPart& part)>;

// How many parts the ids [first, end) are best read in at once; below 2 they are read by
// one reader, as quick for a short list.
RecordId parts_to_read(RecordId first, RecordId end);

// Reads the ids [first, end) in `parts` ranges at once, each by `read_part` on a thread of
// its own, and hands the records to `visit` in stored order once every part is read. False,
// with nothing visited, when any part could not be read (`read_part` said so or threw).
bool read_in_parts(RecordId first, RecordId end, RecordId parts, const PartReader& read_part,
                   const std::function<void(const StoredApplicant&)>& visit);

// `path` is the database file; `name` the store's name for messages.
std::unique_ptr<Store> open_sqlite_store(const std::string& path, const std::string& name,
                                         Open how);
// `uri` is a libpq connection URI.
std::unique_ptr<Store> open_postgres_store(const std::string& uri);

}  // namespace applicants::store
