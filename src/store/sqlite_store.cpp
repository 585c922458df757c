// The store in one SQLite database file, for several programs on one machine. WAL journal, so
// that readers never wait for the writer; synchronous=FULL, so that a commit reported is on
// the disk; writers take the write lock at the start of their transaction (BEGIN IMMEDIATE),
// so ids and change numbers ascend in commit order.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/base.hpp"
#include "base/messages.hpp"
#include "store/applicant_columns.hpp"
#include "store/backends.hpp"
#include "store/stored_text.hpp"

namespace applicants::store {
namespace {

constexpr ColumnTypes kTypes{"INTEGER", "INTEGER", "TEXT"};

const std::string& schema() {
  static const std::string sql =
      "\nCREATE TABLE IF NOT EXISTS applicant (\n"
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n" +
      applicant_column_definitions(kTypes) +
      "\n);\n"
      "CREATE TABLE IF NOT EXISTS applicant_change (\n"
      "  seq INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  what TEXT NOT NULL,\n"
      "  id INTEGER NOT NULL,\n"
      "  token TEXT UNIQUE\n"
      ");\n"
      "PRAGMA user_version = " +
      std::to_string(kSchemaVersion) + ";\n";
  return sql;
}

const std::string& columns() {
  static const std::string names = applicant_column_names();
  return names;
}

// The reason of a failed call, as the operator should read it.
std::string reason(int code, sqlite3* db) {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return _("the database is locked by another program");
    case SQLITE_FULL: return _("the disk is full");
    case SQLITE_NOTADB: return _("the file is not a database");
    case SQLITE_CORRUPT: return _("the database is damaged");
    case SQLITE_CANTOPEN: return _("the database file cannot be opened or created");
    case SQLITE_READONLY: return _("the database may not be written");
    case SQLITE_PERM:
    case SQLITE_AUTH: return _("access denied");
    default: break;
  }
  return db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
}

Fault fault_of(int code) {
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_MISUSE:
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
    case SQLITE_CANTOPEN: return Fault::kUnusable;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return Fault::kNoRight;
    default: return Fault::kUnavailable;
  }
}

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt*& handle() { return stmt_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The file a path names, by device and inode: a file deleted, or another renamed or made in
// its place, is another file under the same name.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

class SqliteStore : public Store {
 public:
  SqliteStore(std::string path, std::string name, Open how)
      : path_(std::move(path)), name_(std::move(name)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT) {
      if (how == Open::kExisting) {
        throw StoreError(Fault::kUnusable, name_ + ": " + _("the database file does not exist"),
                         Cause::kNoList);
      }
      // Made here rather than by the library, for its mode: the office's group reads and
      // writes the list, no one else (the library gives its journals the same mode).
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
      if (fd >= 0) {
        ::fchmod(fd, 0660);
        ::close(fd);
      }
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (how == Open::kCreate) flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    try {
      if (rc != SQLITE_OK) fail(rc);
      set_up(how);
      identity_ = identity_of(path_);
      note_journals();
      opened_ = true;
    } catch (...) {
      sqlite3_close_v2(db_);
      throw;
    }
  }
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;
  ~SqliteStore() override {
    for (auto* s : {&append_, &append_log_, &remove_, &remove_log_, &token_, &version_, &changes_,
                    &select_}) {
      sqlite3_finalize(s->handle());
      s->handle() = nullptr;
    }
    sqlite3_close_v2(db_);
  }

  const std::string& name() const override { return name_; }

  Sequence read_all(const std::function<void(const StoredApplicant&)>& visit) override {
    check_identity();
    exec("BEGIN");
    try {
      data_version_ = data_version();
      const Sequence last = last_sequence();
      read_whole(visit);
      exec("COMMIT");
      return last;
    } catch (...) {
      sqlite3_reset(select_.get());
      rollback();
      throw;
    }
  }

  bool may_have_changed() override {
    // Another file under the name: the next look says so.
    if (identity_of(path_) != identity_) return true;
    const std::int64_t v = data_version();
    return std::exchange(data_version_, v) != v;
  }

  std::vector<Change> changes_since(Sequence after) override {
    check_identity();
    data_version_ = data_version();
    static const std::string sql =
        "SELECT c.seq, c.what, c.id, " + applicant_column_names("a.") +
        " FROM applicant_change c LEFT JOIN applicant a ON c.what = 'a' AND a.id = c.id "
        "WHERE c.seq > ?1 ORDER BY c.seq";
    prepare(changes_, sql);
    sqlite3_stmt* s = changes_.get();
    sqlite3_bind_int64(s, 1, after);
    std::vector<Change> out;
    for (;;) {
      const int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        sqlite3_reset(s);
        fail(rc);
      }
      Change c;
      c.sequence = sqlite3_column_int64(s, 0);
      const auto* what = sqlite3_column_text(s, 1);
      c.what = static_cast<Change::What>(what ? what[0] : 'a');
      c.id = sqlite3_column_int64(s, 2);
      if (c.what == Change::What::kAppend && sqlite3_column_type(s, 3) != SQLITE_NULL) {
        StoredApplicant a;
        a.id = c.id;
        read_record(s, 3, a);
        c.appended = std::move(a);
      }
      out.push_back(std::move(c));
    }
    sqlite3_reset(s);
    return out;
  }

  Committed append(const ApplicantRecord& record, std::string_view token) override {
    return write(token, [&](Committed& done) {
      done.appended = insert(record, 1);
      done.sequence = log('a', done.appended->id, token);
      done.applied = true;
    });
  }

  Committed replace(RecordId id, Version version, const ApplicantRecord& record,
                    std::string_view token) override {
    return write(token, [&](Committed& done) {
      if (!delete_record(id, version)) return;
      log('r', id, {});
      done.appended = insert(record, version + 1);
      done.sequence = log('a', done.appended->id, token);
      done.applied = true;
    });
  }

  Committed remove(RecordId id, Version version, std::string_view token) override {
    return write(token, [&](Committed& done) {
      if (!delete_record(id, version)) return;
      done.sequence = log('r', id, token);
      done.applied = true;
    });
  }

  Committed replace_all_with(const std::function<void(const RecordSink&)>& each,
                             std::string_view token) override {
    if (!may_replace_all()) {
      throw StoreError(Fault::kNoRight,
                       name_ + ": only the owner of the database file may replace the whole list");
    }
    return write(token, [&](Committed& done) {
      exec("DELETE FROM applicant");
      each([this](const ApplicantRecord& r) { insert(r, 1); });
      done.sequence = log('z', 0, token);
      done.applied = true;
    });
  }

  bool committed(std::string_view token) override {
    check_identity();
    return token_sequence(token) != 0;
  }

  // The whole list is the file owner's to replace (root may do as the owner does).
  bool may_replace_all() override {
    check_identity();
    return owns_file();
  }

  std::vector<std::string> cautions() const override {
    std::vector<std::string> out;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      struct stat st {};
      const std::string file = path_ + suffix;
      if (::stat(file.c_str(), &st) != 0 || (st.st_mode & (S_IROTH | S_IWOTH)) == 0) continue;
      out.push_back(worded((st.st_mode & S_IWOTH) != 0
                               ? _("{0}: every user of this machine may change the file {1} "
                                   "(chmod o= it; the office's group shares the list)")
                               : _("{0}: every user of this machine may read the file {1} "
                                   "(chmod o= it; the office's group shares the list)"),
                           {name_, file}));
    }
    return out;
  }

 private:
  // The list in stored order through this connection's read transaction.
  void read_whole(const std::function<void(const StoredApplicant&)>& visit) {
    static const std::string sql = "SELECT id, " + columns() + " FROM applicant ORDER BY id";
    prepare(select_, sql);
    StoredApplicant a;
    for (;;) {
      const int rc = sqlite3_step(select_.get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc);
      a.id = sqlite3_column_int64(select_.get(), 0);
      read_record(select_.get(), 1, a);
      visit(a);
    }
    sqlite3_reset(select_.get());
  }

  // Throws when the path no longer names the file this program opened: what it would write
  // or read would be in a file no other program sees.
  void check_identity() {
    if (identity_of(path_) == identity_) return;
    // The journals under the name are still those of the file this program opened: a file
    // put in its place would be read through them, the old list laid over the new.
    const std::pair<const char*, std::optional<FileIdentity>*> journals[] = {
        {"-wal", &wal_identity_}, {"-shm", &shm_identity_}};
    for (const auto& [suffix, seen] : journals) {
      const std::string journal = path_ + suffix;
      if (*seen && identity_of(journal) == *seen) ::unlink(journal.c_str());
      seen->reset();
    }
    throw StoreError(Fault::kUnavailable,
                     name_ + ": " + _("the database file was replaced or deleted"),
                     Cause::kReplaced);
  }

  // The journals of the file opened, as they are now (the library makes them when first
  // needed).
  void note_journals() {
    if (!wal_identity_) wal_identity_ = identity_of(path_ + "-wal");
    if (!shm_identity_) shm_identity_ = identity_of(path_ + "-shm");
  }

  void set_up(Open how) {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    // The schema is created in a write transaction of its own, once; a database that has it
    // is only read.
    if (!has_schema()) {
      if (how == Open::kExisting) {
        throw StoreError(Fault::kUnusable, name_ + ": " + _("the file holds no applicant list"),
                         Cause::kNoList);
      }
      exec("BEGIN IMMEDIATE");
      try {
        exec(schema().c_str());
        exec("COMMIT");
      } catch (...) {
        rollback();
        throw;
      }
    } else {
      bring_up_to_date();
    }
    preallocate_journal();
    data_version_ = data_version();
  }

  std::int64_t schema_version() {
    Statement s;
    prepare(s, "PRAGMA user_version");
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) fail(rc);
    return sqlite3_column_int64(s.get(), 0);
  }

  // A list of an older schema (0: the first release's, which had no version) is brought up
  // to date in one transaction, by the file's owner only; one of a newer is not touched.
  void bring_up_to_date() {
    const std::int64_t version = schema_version();
    if (version == kSchemaVersion) return;
    if (version > kSchemaVersion) throw newer_schema(name_, version);
    if (!owns_file()) throw older_schema(name_, version);
    exec("BEGIN IMMEDIATE");
    try {
      // Another program may have done it meanwhile; the first release's tables are those of
      // version 1.
      if (schema_version() < kSchemaVersion) {
        exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
      }
      exec("COMMIT");
    } catch (...) {
      rollback();
      throw;
    }
  }

  bool owns_file() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return false;
    const uid_t me = ::geteuid();
    return me == 0 || me == st.st_uid;
  }

  // A commit writes the journal (the -wal file) and flushes it. While the journal grows,
  // each flush also commits the file system's record of its new size, which costs ten
  // times the flush itself; so the journal is given its working size in zeros up front, as
  // a PostgreSQL server does with its own. SQLite checks each frame's checksum, so the zeros
  // are never taken for frames; the write lock keeps any other writer out meanwhile.
  void preallocate_journal() {
    constexpr off_t kJournalBytes = off_t{4} << 20;
    const std::string journal = path_ + "-wal";
    struct stat st {};
    if (::stat(journal.c_str(), &st) == 0 && st.st_size >= kJournalBytes) return;
    // Only where room is plenty: on a nearly full disk the zeros would take the last of it.
    struct statvfs fs {};
    if (::statvfs(path_.c_str(), &fs) != 0 ||
        static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize) <
            64.0 * static_cast<double>(kJournalBytes)) {
      return;
    }
    // Only when no other program writes: a start never waits for the zeros.
    sqlite3_busy_timeout(db_, 0);
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (rc != SQLITE_OK) return;
    const int fd = ::open(journal.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      if (::fstat(fd, &st) == 0 && st.st_size < kJournalBytes) {
        const std::vector<char> zeros(1 << 16, 0);
        bool ok = true;
        for (off_t at = st.st_size; ok && at < kJournalBytes;) {
          const auto n = std::min<off_t>(kJournalBytes - at, static_cast<off_t>(zeros.size()));
          const ssize_t w = ::pwrite(fd, zeros.data(), static_cast<std::size_t>(n), at);
          ok = w > 0;
          if (ok) at += w;
        }
        if (ok) ::fdatasync(fd);
        // Short of room: the part written stays; it is zeros, read as no frames.
      }
      ::close(fd);
    }
    exec("COMMIT");
  }

  [[noreturn]] void fail(int code) const {
    const int primary = code & 0xFF;
    if (opened_ && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)) {
      // Damaged under a running program: its changes wait, for the recovery file at the
      // end, rather than be refused as if the login had no right.
      throw StoreError(Fault::kUnavailable, name_ + ": " + reason(code, db_), Cause::kDamaged);
    }
    const Cause cause = primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? Cause::kLocked
                        : primary == SQLITE_FULL                           ? Cause::kDiskFull
                                                                           : Cause::kOther;
    throw StoreError(fault_of(code), name_ + ": " + reason(code, db_), cause);
  }

  void exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
  }

  void rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

  void prepare(Statement& s, const std::string& sql) {
    if (s.get()) return;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &s.handle(), nullptr);
    if (rc != SQLITE_OK) fail(rc);
  }

  // Steps `s` to its end, then resets it; throws on a fault.
  void run(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(rc);
  }

  bool has_schema() {
    Statement s;
    prepare(s, "SELECT count(*) FROM sqlite_master WHERE name = 'applicant_change'");
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) fail(rc);
    return sqlite3_column_int(s.get(), 0) > 0;
  }

  std::int64_t data_version() {
    prepare(version_, "PRAGMA data_version");
    const int rc = sqlite3_step(version_.get());
    const std::int64_t v = rc == SQLITE_ROW ? sqlite3_column_int64(version_.get(), 0) : -1;
    sqlite3_reset(version_.get());
    if (rc != SQLITE_ROW) fail(rc);
    return v;
  }

  Sequence last_sequence() {
    Statement s;
    prepare(s, "SELECT coalesce(max(seq), 0) FROM applicant_change");
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) fail(rc);
    return sqlite3_column_int64(s.get(), 0);
  }

  Sequence token_sequence(std::string_view token) {
    prepare(token_, "SELECT seq FROM applicant_change WHERE token = ?1");
    sqlite3_bind_text(token_.get(), 1, token.data(), static_cast<int>(token.size()),
                      SQLITE_TRANSIENT);
    const int rc = sqlite3_step(token_.get());
    const Sequence seq = rc == SQLITE_ROW ? sqlite3_column_int64(token_.get(), 0) : 0;
    sqlite3_reset(token_.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(rc);
    return seq;
  }

  // One write transaction around `body`, which fills in the outcome; a change whose token
  // is already in the log was committed before (a retry) and is not done again.
  template <class Body>
  Committed write(std::string_view token, Body&& body) {
    check_identity();
    exec("BEGIN IMMEDIATE");
    Committed done;
    try {
      check_identity();
      if (const Sequence seq = token.empty() ? 0 : token_sequence(token)) {
        exec("COMMIT");
        done.applied = true;
        done.sequence = seq;
        return done;
      }
      body(done);
      if (!done.applied) {
        exec("ROLLBACK");
        return Committed{};
      }
      exec("COMMIT");
    } catch (...) {
      rollback();
      throw;
    }
    // Replaced while this commit ran: it went into a file no one will read. The change is
    // not reported done; its retry, on the file the path names, finds no token there.
    check_identity();
    note_journals();
    return done;
  }

  // The columns from `first` on (the version, then the fields) into `a`.
  static void read_record(sqlite3_stmt* s, int first, StoredApplicant& a) {
    a.version = sqlite3_column_int64(s, first);
    for_each_field<ApplicantRecord>([&](auto i) {
      const int column = first + 1 + static_cast<int>(i);
      auto& value = field<i>(a.record);
      if constexpr (kField<ApplicantRecord, i>.type == FieldType::kText) {
        value.clear();
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        append_from_stored(std::string_view(p ? p : "", sqlite3_column_bytes(s, column)), value);
      } else {
        value = static_cast<std::int16_t>(sqlite3_column_int(s, column));
      }
    });
  }

  StoredApplicant insert(const ApplicantRecord& r, Version version) {
    // Built once, not once a record: a replacement inserts a million.
    static const std::string sql =
        "INSERT INTO applicant (" + columns() + ") VALUES (" + applicant_placeholders('?') + ")";
    prepare(append_, sql);
    sqlite3_stmt* s = append_.get();
    sqlite3_bind_int64(s, 1, version);
    for_each_field<ApplicantRecord>([&](auto i) {
      const int column = 2 + static_cast<int>(i);
      const auto& value = field<i>(r);
      if constexpr (kField<ApplicantRecord, i>.type == FieldType::kText) {
        const std::string stored = to_stored(value);
        sqlite3_bind_text(s, column, stored.data(), static_cast<int>(stored.size()),
                          SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_int(s, column, value);
      }
    });
    run(s);
    return {sqlite3_last_insert_rowid(db_), version, r};
  }

  bool delete_record(RecordId id, Version version) {
    prepare(remove_, "DELETE FROM applicant WHERE id = ?1 AND version = ?2");
    sqlite3_bind_int64(remove_.get(), 1, id);
    sqlite3_bind_int64(remove_.get(), 2, version);
    run(remove_.get());
    return sqlite3_changes(db_) == 1;
  }

  Sequence log(char what, RecordId id, std::string_view token) {
    prepare(append_log_, "INSERT INTO applicant_change (what, id, token) VALUES (?1, ?2, ?3)");
    sqlite3_stmt* s = append_log_.get();
    sqlite3_bind_text(s, 1, &what, 1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, id);
    if (token.empty()) {
      sqlite3_bind_null(s, 3);
    } else {
      sqlite3_bind_text(s, 3, token.data(), static_cast<int>(token.size()), SQLITE_TRANSIENT);
    }
    run(s);
    return sqlite3_last_insert_rowid(db_);
  }

  std::string path_;
  std::string name_;
  sqlite3* db_ = nullptr;
  std::optional<FileIdentity> identity_;                     // of the file opened
  std::optional<FileIdentity> wal_identity_, shm_identity_;  // of its journals
  bool opened_ = false;  // set up: faults are of the running store
  std::int64_t data_version_ = 0;
  Statement append_, append_log_, remove_, remove_log_, token_, version_, changes_, select_;
};

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& path, const std::string& name,
                                         Open how) {
  // No count of the library's memory: it costs a lock on every allocation, and no one reads
  // it. Set once, before the library starts.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  return std::make_unique<SqliteStore>(path, name, how);
}

}  // namespace applicants::store
