// The store on a PostgreSQL server, for desks across a network. Writers take a lock on the
// applicant table that only writers conflict with, so ids and change numbers ascend in
// commit order while readers go on. Every value from a record, a token or a caller goes to
// the server as a bound parameter or as COPY data; every statement's text is the program's own.
// The start-up read goes through COPY, the fastest way out of the server, in one stream
// straight into the caller's list: no second copy of a long list is ever held.
//
// No call waits without limit: each answer is awaited with a deadline (a frozen network
// neither answers nor closes the connection), the kernel gives up unacknowledged data and
// silent peers (tcp_user_timeout, keepalives), and a server that cannot be reached is tried
// again in the background rather than at every call.

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/base.hpp"
#include "base/messages.hpp"
#include "store/applicant_columns.hpp"
#include "store/backends.hpp"
#include "store/stored_text.hpp"

namespace applicants::store {
namespace {

constexpr ColumnTypes kTypes{"bigint", "smallint", "text"};

// The table of the schema's version, readable by every login, set to this program's.
std::string schema_version_sql() {
  return "CREATE TABLE IF NOT EXISTS applicant_schema (version integer NOT NULL);\n"
         "GRANT SELECT ON applicant_schema TO PUBLIC;\n"
         "DELETE FROM applicant_schema;\n"
         "INSERT INTO applicant_schema VALUES (" +
         std::to_string(kSchemaVersion) + ");\n";
}

const std::string& schema() {
  static const std::string sql =
      "\nCREATE TABLE IF NOT EXISTS applicant (\n"
      "  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,\n" +
      applicant_column_definitions(kTypes) +
      "\n);\n"
      "CREATE TABLE IF NOT EXISTS applicant_change (\n"
      "  seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,\n"
      "  what char(1) NOT NULL,\n"
      "  id bigint NOT NULL,\n"
      "  token text UNIQUE\n"
      ");\n" +
      schema_version_sql() +
      // The change log only grows: a row deleted would make a running program miss a change
      // for good. Whatever the default privileges gave, only the owner may take rows out.
      "DO $$DECLARE r record; BEGIN\n"
      "  FOR r IN SELECT DISTINCT grantee FROM information_schema.role_table_grants\n"
      "      WHERE table_name = 'applicant_change' AND grantee <> current_user\n"
      "        AND privilege_type IN ('UPDATE', 'DELETE', 'TRUNCATE') LOOP\n"
      "    EXECUTE 'REVOKE UPDATE, DELETE, TRUNCATE ON applicant_change FROM ' ||\n"
      "      CASE WHEN r.grantee = 'PUBLIC' THEN 'PUBLIC' ELSE quote_ident(r.grantee) END;\n"
      "  END LOOP;\n"
      "END$$;\n";
  return sql;
}

const std::string& columns() {
  static const std::string names = applicant_column_names();
  return names;
}

// The first line of a libpq message, without its "ERROR:  "/"FATAL:  " prefix.
std::string first_line(const char* message) {
  std::string s = message ? message : "";
  if (const auto nl = s.find('\n'); nl != std::string::npos) s.resize(nl);
  if (s.starts_with("connection to server")) {
    // libpq's "connection to server on socket ... failed: REASON": the reason is enough,
    // since the store's name comes first.
    if (const auto at = s.find("failed: "); at != std::string::npos) s.erase(0, at + 8);
  }
  for (const char* prefix : {"ERROR:  ", "FATAL:  "}) {
    if (s.starts_with(prefix)) s.erase(0, std::strlen(prefix));
  }
  return s.empty() ? "the server does not answer" : s;
}

class Result {
 public:
  explicit Result(PGresult* r = nullptr) : r_(r) {}
  Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  Result& operator=(Result&& o) noexcept {
    std::swap(r_, o.r_);
    return *this;
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { PQclear(r_); }
  PGresult* get() const { return r_; }
  int rows() const { return PQntuples(r_); }
  bool null(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
  std::string_view text(int row, int column) const {
    return {PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column))};
  }
  std::int64_t integer(int row, int column) const {
    const std::string_view t = text(row, column);
    std::int64_t v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
  }

 private:
  PGresult* r_;
};

// COPY's text form: tab between columns, backslash escapes.
void append_copy_field(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

void unescape_copy_field(std::string_view field, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c != '\\' || i + 1 == field.size()) {
      out += c;
      continue;
    }
    const char e = field[++i];
    switch (e) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      default:
        if (e >= '0' && e <= '7') {  // an octal byte, up to three digits
          int v = e - '0';
          for (int k = 0;
               k < 2 && i + 1 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7'; ++k) {
            v = v * 8 + (field[++i] - '0');
          }
          out += static_cast<char>(v);
        } else {
          out += e;
        }
    }
  }
}

std::int64_t parse_int(std::string_view t) {
  std::int64_t v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

// One row of COPY ... TO STDOUT of the applicant columns (id first) into `a`; `field` is
// room for an unescaped text.
void parse_copy_row(std::string_view rest, StoredApplicant& a, std::string& field) {
  if (rest.ends_with('\n')) rest.remove_suffix(1);
  std::array<std::string_view, kApplicantColumns + 1> cols;
  for (auto& c : cols) {
    const auto tab = rest.find('\t');
    c = rest.substr(0, tab);
    rest = tab == std::string_view::npos ? std::string_view{} : rest.substr(tab + 1);
  }
  a.id = parse_int(cols[0]);
  a.version = parse_int(cols[1]);
  for_each_field<ApplicantRecord>([&](auto i) {
    const std::string_view col = cols[2 + i];
    auto& value = applicants::field<i>(a.record);
    if constexpr (kField<ApplicantRecord, i>.type == FieldType::kText) {
      value.clear();
      if (col.find('\\') == std::string_view::npos) {
        append_from_stored(col, value);
      } else {
        unescape_copy_field(col, field);
        append_from_stored(field, value);
      }
    } else {
      value = static_cast<std::int16_t>(parse_int(col));
    }
  });
}

// A connection to `uri` with the program's defaults, which the URI overrides: a deadline for
// the connection, and the kernel's for data the server never acknowledges and for a server
// that went silent.
PGconn* open_connection(const std::string& uri) {
  const std::string timeout = std::to_string(kConnectTimeoutSeconds);
  const std::string user_timeout = std::to_string(kAnswerTimeoutMs);
  const char* keywords[] = {"connect_timeout",
                            "tcp_user_timeout",
                            "keepalives",
                            "keepalives_idle",
                            "keepalives_interval",
                            "keepalives_count",
                            "fallback_application_name",
                            "dbname",
                            nullptr};
  const char* values[] = {timeout.c_str(), user_timeout.c_str(), "1",    "2", "1", "2",
                          "applicants",    uri.c_str(),          nullptr};
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  // The server's notices ("already exists, skipping") would go to standard error, over the
  // screen: the program says what matters itself.
  if (conn)
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
  return conn;
}

// Waits for more of the server's answer on `conn`, at most kAnswerTimeoutMs: false when it
// stayed silent that long. A broken link is left for the result to tell.
bool await_input(PGconn* conn) {
  const int fd = PQsocket(conn);
  if (fd < 0) return true;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, kAnswerTimeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return false;
    PQconsumeInput(conn);
    return true;
  }
}

// Waits until `conn` has a whole result to give: false when the server stayed silent.
bool await_result(PGconn* conn) {
  while (PQisBusy(conn)) {
    if (!await_input(conn)) return false;
    if (PQstatus(conn) != CONNECTION_OK) return true;
  }
  return true;
}

// Runs `sql` on `conn`: true when it succeeded in time.
bool run(PGconn* conn, const char* sql) {
  if (PQsendQuery(conn, sql) == 0) return false;
  bool ok = true;
  for (;;) {
    if (!await_result(conn)) return false;
    PGresult* r = PQgetResult(conn);
    if (!r) return ok;
    const ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_COPY_OUT) {
      PQclear(r);
      return ok;
    }
    ok = ok && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK);
    PQclear(r);
  }
}

enum class Copied { kAll, kFault, kSilence };

// Hands each row of the COPY ... TO STDOUT under way on `conn` to `visit`, to the end of the
// rows. The command's result is the caller's to take.
template <class Visit>
Copied copy_rows(PGconn* conn, Visit&& visit) {
  StoredApplicant a;
  std::string field;
  for (;;) {
    char* line = nullptr;
    const int n = PQgetCopyData(conn, &line, 1);
    if (n == 0) {
      if (!await_input(conn)) return Copied::kSilence;
      continue;
    }
    if (n == -1) return Copied::kAll;
    if (n < 0) return Copied::kFault;
    parse_copy_row(std::string_view(line, static_cast<std::size_t>(n)), a, field);
    PQfreemem(line);
    visit(a);
  }
}

// Connects to `uri` again and again on a thread of its own, kReconnectSeconds apart, until it
// succeeds or is dropped: meanwhile the program's calls fail at once, not each after waiting
// for a server that does not answer.
class Reconnector {
 public:
  explicit Reconnector(const std::string& uri) : thread_([this, uri] { run(uri); }) {}
  ~Reconnector() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    PQfinish(ready_);
  }
  Reconnector(const Reconnector&) = delete;
  Reconnector& operator=(const Reconnector&) = delete;

  // The new connection once made, the caller's from now on; else nullptr, and `why` the
  // last attempt's reason ("" before the first ends).
  PGconn* take(std::string& why) {
    const std::lock_guard lock(mutex_);
    why = why_;
    return std::exchange(ready_, nullptr);
  }

 private:
  void run(const std::string& uri) {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      lock.unlock();
      PGconn* conn = open_connection(uri);
      lock.lock();
      if (PQstatus(conn) == CONNECTION_OK) {
        ready_ = conn;
        return;
      }
      why_ = first_line(PQerrorMessage(conn));
      PQfinish(conn);
      wake_.wait_for(lock, std::chrono::seconds(kReconnectSeconds), [this] { return stop_; });
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  PGconn* ready_ = nullptr;
  std::string why_;
  std::thread thread_;  // last: it starts once the rest is there
};

class PostgresStore : public Store {
 public:
  explicit PostgresStore(std::string uri) : uri_(std::move(uri)), name_(uri_) {
    refuse_password_in_uri();
    try {
      connect();
    } catch (...) {
      PQfinish(conn_);  // connected, but the schema could not be made or read
      conn_ = nullptr;
      throw;
    }
  }
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;
  ~PostgresStore() override {
    reconnector_.reset();
    PQfinish(conn_);
  }

  const std::string& name() const override { return name_; }

  Sequence read_all(const std::function<void(const StoredApplicant&)>& visit) override {
    return with_reconnect([&] {
      Sequence last = 0;
      transaction("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
        // Before the snapshot: a replacement's TRUNCATE, which a snapshot taken before it
        // would see as an empty list, waits until this read is done.
        exec_simple("LOCK TABLE applicant IN ACCESS SHARE MODE");
        last = query("SELECT coalesce(max(seq), 0) FROM applicant_change", {}).integer(0, 0);
        copy_out("COPY (SELECT id, " + columns() + " FROM applicant ORDER BY id) TO STDOUT", visit);
      });
      return last;
    });
  }

  bool may_have_changed() override {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || fresh_) {
      fresh_ = false;
      return true;
    }
    bool any = false;
    if (PQconsumeInput(conn_) == 0) return true;
    while (PGnotify* n = PQnotifies(conn_)) {
      any = true;
      PQfreemem(n);
    }
    return any;
  }

  std::vector<Change> changes_since(Sequence after) override {
    return with_reconnect([&] { return changes_after(after); });
  }

  // The token's lookup, the insert and its log entry in one statement: one round trip.
  Committed append(const ApplicantRecord& record, std::string_view token) override {
    return write(
        token,
        [&](Committed& done) {
          const Fields f(record, 1);
          const std::string t(token);
          std::array<const char*, kApplicantColumns + 1> params{};
          f.put(params.data());
          params.back() = token.empty() ? nullptr : t.c_str();
          const Result r = query(append_sql().c_str(), params.data(), kApplicantColumns + 1);
          done.applied = true;
          if (!r.null(0, 0)) {  // committed before: a retry
            done.sequence = r.integer(0, 0);
            return false;
          }
          done.sequence = r.integer(0, 1);
          done.appended = StoredApplicant{r.integer(0, 2), 1, record};
          return true;
        },
        true);
  }

  Committed replace(RecordId id, Version version, const ApplicantRecord& record,
                    std::string_view token) override {
    return write(token, [&](Committed& done) {
      if (!delete_record(id, version)) return false;
      log('r', id, {});
      done.appended = insert(record, version + 1);
      done.sequence = log('a', done.appended->id, token);
      done.applied = true;
      return true;
    });
  }

  Committed remove(RecordId id, Version version, std::string_view token) override {
    return write(token, [&](Committed& done) {
      if (!delete_record(id, version)) return false;
      done.sequence = log('r', id, token);
      done.applied = true;
      return true;
    });
  }

  Committed replace_all_with(const std::function<void(const RecordSink&)>& each,
                             std::string_view token) override {
    return write(token, [&](Committed& done) {
      // TRUNCATE rather than DELETE: no dead list left behind for the vacuum, and the right
      // to it is the right to replace the whole list.
      exec_simple("TRUNCATE applicant");
      copy_in(each);
      done.sequence = log('z', 0, token);
      done.applied = true;
      return true;
    });
  }

  bool committed(std::string_view token) override {
    return with_reconnect([&] { return token_sequence(token) != 0; });
  }

  bool may_replace_all() override {
    return with_reconnect([&] {
      return query("SELECT has_table_privilege('applicant', 'TRUNCATE')", {}).text(0, 0) == "t";
    });
  }

 private:
  // The changes after `after`, read in one statement with the records they appended.
  std::vector<Change> changes_after(Sequence after) {
    const std::string from = std::to_string(after);
    static const std::string sql =
        "SELECT c.seq, c.what, c.id, " + applicant_column_names("a.") +
        " FROM applicant_change c LEFT JOIN applicant a ON c.what = 'a' AND a.id = c.id "
        "WHERE c.seq > $1 ORDER BY c.seq";
    const Result r = query(sql.c_str(), {from.c_str()});
    std::vector<Change> out;
    out.reserve(static_cast<std::size_t>(r.rows()));
    for (int row = 0; row < r.rows(); ++row) {
      Change c;
      c.sequence = r.integer(row, 0);
      c.what = static_cast<Change::What>(r.text(row, 1).empty() ? 'a' : r.text(row, 1)[0]);
      c.id = r.integer(row, 2);
      if (c.what == Change::What::kAppend && !r.null(row, 3)) {
        StoredApplicant a;
        a.id = c.id;
        read_record(r, row, 3, a);
        c.appended = std::move(a);
      }
      out.push_back(std::move(c));
    }
    return out;
  }

  void refuse_password_in_uri() {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri_.c_str(), &error);
    if (!options) {
      std::string why = first_line(error);
      PQfreemem(error);
      throw StoreError(Fault::kUnusable, name_ + ": " + why);
    }
    bool password = false;
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
      if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) password = true;
    }
    PQconninfoFree(options);
    if (password) {
      // The name must not show the password either.
      name_ = "the store";
      throw StoreError(Fault::kUnusable,
                       _("a password in the store's URI would show in the process list: leave it "
                         "out and put it in the password file ~/.pgpass (or the file PGPASSFILE "
                         "names)"));
    }
  }

  void connect() {
    PQfinish(conn_);
    reconnector_.reset();
    conn_ = open_connection(uri_);
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = first_line(PQerrorMessage(conn_));
      // libpq words its own messages in the user's language; whether it wanted a password
      // it says as a flag. The rest are the server's words, in the server's language.
      const bool refused = PQconnectionNeedsPassword(conn_) != 0 ||
                           why.find("authentication failed") != std::string::npos ||
                           why.find("pg_hba.conf") != std::string::npos ||
                           why.find("permission denied") != std::string::npos;
      const bool unusable = why.find("does not exist") != std::string::npos;
      PQfinish(conn_);
      conn_ = nullptr;
      retry_now_ = false;
      lost_ = why;
      throw StoreError(refused    ? Fault::kNoRight
                       : unusable ? Fault::kUnusable
                                  : Fault::kUnavailable,
                       name_ + ": " + why, Cause::kNoLink);
    }
    set_up_session();
  }

  // A new connection's first words: the schema when it is missing, the notifications, the
  // lock timeout.
  void set_up_session() {
    fresh_ = true;
    if (!schema_checked_) {
      const Result r = query(
          "SELECT to_regclass('applicant_change') IS NOT NULL, "
          "to_regclass('applicant_schema') IS NOT NULL",
          {});
      if (r.text(0, 1) == "t" || r.text(0, 0) == "t") {
        bring_up_to_date(r.text(0, 1) == "t");
      } else {
        try {
          transaction("BEGIN", [&] { exec_simple(schema().c_str()); });
        } catch (const StoreError& e) {
          if (e.fault() != Fault::kNoRight) throw;
          throw StoreError(Fault::kNoRight,
                           name_ +
                               ": the list's tables are not there yet, and this login may "
                               "not create them (the owner's login creates them)");
        }
      }
      schema_checked_ = true;
    }
    // Writers notify; a program learns of others' changes without asking the server.
    exec_simple("LISTEN applicant_change");
    // A change waits for another's lock no longer than SQLite's busy timeout.
    exec_simple(("SET lock_timeout = " + std::to_string(kBusyTimeoutMs)).c_str());
  }

  // A list of an older schema (0: the first release's, which had no version table) is brought
  // up to date in one transaction by a login that may (the owner's); one of a newer is not
  // touched.
  void bring_up_to_date(bool has_version_table) {
    const auto version = [&] {
      return query("SELECT coalesce(max(version), 0) FROM applicant_schema", {}).integer(0, 0);
    };
    const std::int64_t found = has_version_table ? version() : 0;
    if (found == kSchemaVersion) return;
    if (found > kSchemaVersion) throw newer_schema(name_, found);
    try {
      // The first release's tables are those of version 1, but for the log's rights.
      transaction("BEGIN", [&] {
        exec_simple("LOCK TABLE applicant IN SHARE ROW EXCLUSIVE MODE");
        exec_simple(schema().c_str());
      });
    } catch (const StoreError& e) {
      if (e.fault() != Fault::kNoRight) throw;
      throw older_schema(name_, found);
    }
  }

  // A link the server closed is made again at the next call, once; a link that went silent,
  // or could not be made again so, is made again in the background: until it is, each call
  // fails at once with the reason.
  void ensure_connected() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return;
    PQfinish(conn_);
    conn_ = nullptr;
    if (!reconnector_ && std::exchange(retry_now_, false)) {
      connect_or_keep_trying();
      return;
    }
    if (!reconnector_) reconnector_ = std::make_unique<Reconnector>(uri_);
    std::string why;
    PGconn* conn = reconnector_->take(why);
    if (!conn) {
      throw StoreError(Fault::kUnavailable, name_ + ": " + (why.empty() ? lost_ : why),
                       Cause::kNoLink);
    }
    reconnector_.reset();
    conn_ = conn;
    try {
      set_up_session();
    } catch (...) {
      if (conn_ && PQstatus(conn_) != CONNECTION_OK) {
        PQfinish(conn_);
        conn_ = nullptr;
      }
      throw;
    }
  }

  // Connects now; when that fails, goes on trying in the background.
  void connect_or_keep_trying() {
    try {
      connect();
    } catch (const StoreError&) {
      if (!conn_) reconnector_ = std::make_unique<Reconnector>(uri_);
      throw;
    }
  }

  // The server said nothing in time: the link is given up (a late answer would be taken for
  // the next statement's), and the call fails as one to retry.
  [[noreturn]] void silence() {
    PQfinish(conn_);
    conn_ = nullptr;
    silent_ = true;
    retry_now_ = false;
    lost_ = "the server does not answer";
    reconnector_ = std::make_unique<Reconnector>(uri_);
    throw StoreError(Fault::kUnavailable, name_ + ": " + lost_, Cause::kNoLink);
  }

  // The answer to what was sent: the last result, or the first that failed; a COPY's start
  // as soon as it comes. Throws on a fault or on silence.
  Result answer() {
    Result kept;
    bool failed = false;
    for (;;) {
      if (!await_result(conn_)) silence();
      Result r(PQgetResult(conn_));
      if (!r.get()) break;
      const ExecStatusType s = PQresultStatus(r.get());
      if (s == PGRES_COPY_OUT || s == PGRES_COPY_IN) return r;
      if (failed) continue;
      failed = s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK;
      kept = std::move(r);
    }
    if (!kept.get() || failed) fail(kept.get());
    return kept;
  }

  [[noreturn]] void fail(const PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    std::string why = first_line(r && PQresultErrorMessage(r)[0] ? PQresultErrorMessage(r)
                                                                 : PQerrorMessage(conn_));
    Fault fault = Fault::kUnusable;
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || code.starts_with("08") ||
        code.starts_with("57P") || code.starts_with("53") || code == "55P03" || code == "40001" ||
        code == "40P01" || code.empty()) {
      fault = Fault::kUnavailable;
    } else if (code == "42501" || code.starts_with("28")) {
      fault = Fault::kNoRight;
    }
    Cause cause = Cause::kOther;
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || code.starts_with("08") ||
        code.starts_with("57P")) {
      cause = Cause::kNoLink;
    } else if (code.starts_with("53")) {
      cause = Cause::kDiskFull;
    } else if (code == "55P03") {
      cause = Cause::kLocked;
      why = _("the list is locked by another program");  // the server says "lock timeout"
    }
    if (PQstatus(conn_) != CONNECTION_OK) {
      // Drop the dead link now: the next call connects anew.
      PQfinish(conn_);
      conn_ = nullptr;
      lost_ = why;
      retry_now_ = true;
    }
    throw StoreError(fault, name_ + ": " + why, cause);
  }

  Result query(const char* sql, std::initializer_list<const char*> params) {
    return query(sql, std::data(params), static_cast<int>(params.size()));
  }
  Result query(const char* sql, const char* const* params, int count) {
    ++round_trips_;
    if (PQsendQueryParams(conn_, sql, count, nullptr, params, nullptr, nullptr, 0) == 0) {
      fail(nullptr);
    }
    return answer();
  }

  // A statement without parameters: the schema, the transaction's frame.
  void exec_simple(const char* sql) {
    ++round_trips_;
    if (PQsendQuery(conn_, sql) == 0) fail(nullptr);
    answer();
  }

  // Runs `body` in a transaction, committed when it returns true (or nothing), else rolled
  // back.
  template <class Body>
  void transaction(const char* begin, Body&& body, const char* commit_sql = "COMMIT") {
    exec_simple(begin);
    try {
      bool commit = true;
      if constexpr (std::is_same_v<decltype(body()), bool>) {
        commit = body();
      } else {
        body();
      }
      exec_simple(commit ? commit_sql : "ROLLBACK");
    } catch (...) {
      if (conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE &&
          !run(conn_, "ROLLBACK")) {
        PQfinish(conn_);
        conn_ = nullptr;
      }
      throw;
    }
  }

  // Runs `f` once more on a new connection when the old one turns out dead: the server
  // restarted, or ended this program's session, while the program was idle. A change run
  // twice so is found by its token the second time.
  template <class F>
  std::invoke_result_t<F&> with_reconnect(F&& f) {
    const bool was_connected = conn_ && PQstatus(conn_) == CONNECTION_OK;
    ensure_connected();
    const int before = round_trips_;
    silent_ = false;
    try {
      return f();
    } catch (const StoreError& e) {
      // Only a link found dead at the first word is tried again: a fault later on, inside
      // the transaction, is the caller's to hear of; so is a server that went silent, which
      // would only keep the caller waiting again.
      if (!was_connected || conn_ || silent_ || e.fault() != Fault::kUnavailable ||
          round_trips_ - before > 1) {
        throw;
      }
    }
    connect_or_keep_trying();
    return f();
  }

  // One change's transaction: the writers' lock, the token looked up (unless `body` does it
  // itself), `body`, and the notification with the commit, in one round trip.
  template <class Body>
  Committed write(std::string_view token, Body&& body, bool body_checks_token = false) {
    return with_reconnect([&] {
      Committed done;
      transaction(
          "BEGIN",
          [&] {
            exec_simple("LOCK TABLE applicant IN SHARE ROW EXCLUSIVE MODE");
            if (!body_checks_token && !token.empty()) {
              if (const Sequence seq = token_sequence(token)) {
                done.applied = true;
                done.sequence = seq;
                return false;
              }
            }
            // The body says whether there is anything to commit.
            return body(done);
          },
          "NOTIFY applicant_change; COMMIT");
      return done;
    });
  }

  Sequence token_sequence(std::string_view token) {
    const std::string t(token);
    const Result r = query("SELECT seq FROM applicant_change WHERE token = $1", {t.c_str()});
    return r.rows() ? r.integer(0, 0) : 0;
  }

  // The columns from `first` on (the version, then the fields) of row `row` into `a`.
  static void read_record(const Result& r, int row, int first, StoredApplicant& a) {
    a.version = r.integer(row, first);
    for_each_field<ApplicantRecord>([&](auto i) {
      const int column = first + 1 + static_cast<int>(i);
      auto& value = field<i>(a.record);
      if constexpr (kField<ApplicantRecord, i>.type == FieldType::kText) {
        value.clear();
        append_from_stored(r.text(row, column), value);
      } else {
        value = static_cast<std::int16_t>(r.integer(row, column));
      }
    });
  }

  // A record's columns (the version, then the fields) as the texts of bound parameters.
  struct Fields {
    Fields(const ApplicantRecord& rec, Version v) {
      text[0] = std::to_string(v);
      for_each_field<ApplicantRecord>([&](auto i) {
        const auto& value = field<i>(rec);
        if constexpr (kField<ApplicantRecord, i>.type == FieldType::kText) {
          text[1 + i] = to_stored(value);
        } else {
          text[1 + i] = std::to_string(value);
        }
      });
    }
    // The parameters' texts into `params[0..kApplicantColumns)`.
    void put(const char** params) const {
      for (std::size_t k = 0; k < text.size(); ++k) params[k] = text[k].c_str();
    }
    std::array<std::string, kApplicantColumns> text;
  };

  // The token's lookup, the insert and its log entry; the token is the last parameter.
  static const std::string& append_sql() {
    static const std::string sql = [] {
      const std::string token = "$" + std::to_string(kApplicantColumns + 1);
      return "WITH dup AS (SELECT seq FROM applicant_change WHERE token = " + token +
             "), ins AS (INSERT INTO applicant (" + columns() + ") SELECT " +
             applicant_placeholders('$', &kTypes) +
             " WHERE NOT EXISTS (SELECT 1 FROM dup) RETURNING id), "
             "log AS (INSERT INTO applicant_change (what, id, token) SELECT 'a', id, " +
             token +
             " FROM ins RETURNING seq, id) "
             "SELECT (SELECT seq FROM dup), (SELECT seq FROM log), (SELECT id FROM log)";
    }();
    return sql;
  }

  StoredApplicant insert(const ApplicantRecord& rec, Version version) {
    static const std::string sql = "INSERT INTO applicant (" + columns() + ") VALUES (" +
                                   applicant_placeholders('$') + ") RETURNING id";
    const Fields f(rec, version);
    std::array<const char*, kApplicantColumns> params{};
    f.put(params.data());
    const Result r = query(sql.c_str(), params.data(), kApplicantColumns);
    return {r.integer(0, 0), version, rec};
  }

  bool delete_record(RecordId id, Version version) {
    const std::string i = std::to_string(id), v = std::to_string(version);
    const Result r =
        query("DELETE FROM applicant WHERE id = $1 AND version = $2", {i.c_str(), v.c_str()});
    return std::strcmp(PQcmdTuples(r.get()), "1") == 0;
  }

  Sequence log(char what, RecordId id, std::string_view token) {
    const std::string w(1, what), i = std::to_string(id), t(token);
    const Result r =
        query("INSERT INTO applicant_change (what, id, token) VALUES ($1, $2, $3) RETURNING seq",
              {w.c_str(), i.c_str(), token.empty() ? nullptr : t.c_str()});
    return r.integer(0, 0);
  }

  // Runs a COPY ... TO STDOUT and hands each row to `visit`.
  void copy_out(const std::string& sql, const std::function<void(const StoredApplicant&)>& visit) {
    ++round_trips_;
    if (PQsendQuery(conn_, sql.c_str()) == 0) fail(nullptr);
    const Result start = answer();
    if (PQresultStatus(start.get()) != PGRES_COPY_OUT) fail(start.get());
    switch (copy_rows(conn_, visit)) {
      case Copied::kAll: break;
      case Copied::kFault: fail(nullptr);
      case Copied::kSilence: silence();
    }
    answer();
  }

  // Sends the records `next` yields through COPY ... FROM STDIN, in their order.
  void copy_in(const std::function<void(const RecordSink&)>& each) {
    ++round_trips_;
    static const std::string sql = "COPY applicant (" + columns() + ") FROM STDIN";
    if (PQsendQuery(conn_, sql.c_str()) == 0) fail(nullptr);
    const Result start = answer();
    if (PQresultStatus(start.get()) != PGRES_COPY_IN) fail(start.get());
    std::string buffer;
    auto flush = [&] {
      if (PQputCopyData(conn_, buffer.data(), static_cast<int>(buffer.size())) != 1) fail(nullptr);
      buffer.clear();
    };
    each([&](const ApplicantRecord& r) {
      buffer += '1';  // the version
      for_each_field<ApplicantRecord>([&](auto i) {
        buffer += '\t';
        const auto& value = field<i>(r);
        if constexpr (kField<ApplicantRecord, i>.type == FieldType::kText) {
          append_copy_field(buffer, to_stored(value));
        } else {
          buffer += std::to_string(value);
        }
      });
      buffer += '\n';
      if (buffer.size() >= 1 << 16) flush();
    });
    if (!buffer.empty()) flush();
    if (PQputCopyEnd(conn_, nullptr) != 1) fail(nullptr);
    answer();
  }

  std::string uri_;
  std::string name_;
  PGconn* conn_ = nullptr;
  std::unique_ptr<Reconnector> reconnector_;         // while the link is lost
  std::string lost_ = "the server does not answer";  // why the link was lost
  bool silent_ = false;                              // the last call gave up waiting for the server
  bool retry_now_ = false;  // the server closed the link: the next call connects anew
  bool fresh_ = false;      // connected anew: changes may have been missed
  bool schema_checked_ = false;
  int round_trips_ = 0;  // statements sent
};

}  // namespace

std::unique_ptr<Store> open_postgres_store(const std::string& uri) {
  return std::make_unique<PostgresStore>(uri);
}

}  // namespace applicants::store
