/*
 * Keeps verdicts and reports in a single SQLite file behind the VerdictStore interface. Init opens
 * a first connection, creates the schema, prepares the lookup and pools the connection. Each
 * operation takes a connection with Acquire, works on it alone and returns it with Release; a new
 * one is opened and prepared when the pool is empty. Connections run in WAL mode with a 5 s busy
 * timeout, so lookups proceed beside a writer while writers wait for each other. Failures are kept
 * under the mutex for LastError.
 */
#include "server/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <mutex>

namespace zq::server {
namespace {

// verdicts is WITHOUT ROWID, so its rows live in the hash-keyed B-tree itself. AUTOINCREMENT keeps
// report ids from being reused after pruning, so ids only grow.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS verdicts ("
    " hash TEXT PRIMARY KEY, flag INTEGER NOT NULL, description TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS reports ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, received INTEGER NOT NULL, kind TEXT NOT NULL,"
    " hash TEXT NOT NULL, file TEXT NOT NULL, flag TEXT NOT NULL, value TEXT NOT NULL,"
    " virus TEXT NOT NULL);";

// One connection with its prepared statements; used by one thread at a time.
struct Connection {
  // Opened with SQLITE_OPEN_NOMUTEX, so SQLite does not serialize calls on this handle itself.
  sqlite3* db = nullptr;
  sqlite3_stmt* lookup = nullptr;
  ~Connection() {
    // The statement is finalized before its database is closed.
    sqlite3_finalize(lookup);
    sqlite3_close_v2(db);
  }
};

class SqliteStore : public VerdictStore {
 public:
  explicit SqliteStore(std::string path) : path_(std::move(path)) {}

  bool Init(std::string& error) {
    auto c = Connect(error);
    if (!c) return false;
    char* message = nullptr;
    // sqlite3_exec runs every statement in the script; the message it allocates is freed with
    // sqlite3_free.
    if (sqlite3_exec(c->db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
      error = path_ + ": " + (message ? message : "cannot create the schema");
      sqlite3_free(message);
      return false;
    }
    if (!Prepare(*c, error)) return false;
    Release(std::move(c));
    return true;
  }

  LookupResult Lookup(const std::string& hash, Verdict& out) override {
    std::string error;
    auto c = Acquire(error);
    if (!c) return Fail(error), LookupResult::kFailed;
    sqlite3_stmt* s = c->lookup;
    // SQLITE_STATIC binds without copying, so hash must outlive the step. It does: the statement
    // is reset and its bindings cleared before the method returns.
    sqlite3_bind_text(s, 1, hash.data(), static_cast<int>(hash.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(s);
    LookupResult result = LookupResult::kUnknown;
    if (rc == SQLITE_ROW) {
      out.hash = hash;
      out.flag = sqlite3_column_int(s, 0);
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      // The text is fetched before its byte count. A null text becomes an empty description.
      out.description.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 1)));
      result = LookupResult::kFound;
    } else if (rc != SQLITE_DONE) {
      Fail(sqlite3_errmsg(c->db));
      result = LookupResult::kFailed;
    }
    // Resetting and clearing leaves the pooled statement ready for the next call on this
    // connection.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    Release(std::move(c));
    return result;
  }

  bool PutVerdicts(const std::vector<Verdict>& verdicts) override {
    std::string error;
    auto c = Acquire(error);
    if (!c) return Fail(error), false;
    // In key order the B-tree grows at its right edge page by page; in the
    // order of a hash database every insert lands on a random page. Equal
    // keys keep their order, so the last one given wins.
    std::vector<const Verdict*> order;
    // Sorting pointers avoids copying the verdicts. stable_sort keeps equal hashes in input order,
    // so INSERT OR REPLACE makes the last one win.
    order.reserve(verdicts.size());
    for (const Verdict& v : verdicts) order.push_back(&v);
    std::stable_sort(order.begin(), order.end(),
                     [](const Verdict* a, const Verdict* b) { return a->hash < b->hash; });
    // Above 10000 rows the page cache is enlarged. A negative cache_size is in KiB, so -262144 is
    // 256 MiB, and the -2000 set afterwards is about 2 MB.
    const bool large = verdicts.size() > 10000;
    if (large) Exec(*c, "PRAGMA cache_size=-262144");  // 256 MiB for this connection while loading
    // BEGIN IMMEDIATE takes the write lock at once, so any wait for another writer happens under
    // the busy timeout here, not partway through the load.
    bool ok = Exec(*c, "BEGIN IMMEDIATE");
    sqlite3_stmt* s = nullptr;
    ok = ok && sqlite3_prepare_v2(c->db, "INSERT OR REPLACE INTO verdicts VALUES (?, ?, ?)", -1, &s,
                                  nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < order.size(); ++i) {
      const Verdict& v = *order[i];
      sqlite3_bind_text(s, 1, v.hash.data(), static_cast<int>(v.hash.size()), SQLITE_STATIC);
      sqlite3_bind_int(s, 2, v.flag);
      sqlite3_bind_text(s, 3, v.description.data(), static_cast<int>(v.description.size()), SQLITE_STATIC);
      // The first failed step stops the loop; its message is recorded below, before the statement
      // is finalized.
      ok = sqlite3_step(s) == SQLITE_DONE;
      sqlite3_reset(s);
    }
    if (!ok) Fail(sqlite3_errmsg(c->db));
    sqlite3_finalize(s);
    // A failed COMMIT also returns false.
    ok = ok ? Exec(*c, "COMMIT") : (Exec(*c, "ROLLBACK"), false);
    if (large) Exec(*c, "PRAGMA cache_size=-2000");
    Release(std::move(c));
    return ok;
  }

  bool AddReport(const Report& r) override {
    std::string error;
    auto c = Acquire(error);
    if (!c) return Fail(error), false;
    sqlite3_stmt* s = nullptr;
    // Prepared on every call rather than kept on the connection like the lookup.
    bool ok = sqlite3_prepare_v2(c->db,
                                 "INSERT INTO reports (received, kind, hash, file, flag, value, virus)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?)",
                                 -1, &s, nullptr) == SQLITE_OK;
    if (ok) {
      sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(std::time(nullptr)));
      const std::string* texts[] = {&r.kind, &r.hash, &r.file, &r.flag, &r.value, &r.virus};
      for (int i = 0; i < 6; ++i) {
        sqlite3_bind_text(s, i + 2, texts[i]->data(), static_cast<int>(texts[i]->size()), SQLITE_STATIC);
      }
      ok = sqlite3_step(s) == SQLITE_DONE;
    }
    if (!ok) Fail(sqlite3_errmsg(c->db));
    sqlite3_finalize(s);
    // The rowid is used only after a successful insert, where AUTOINCREMENT makes it the new
    // report's id. At id 5000, for example, every row with id <= 5000 - kMaxReports is deleted,
    // and the delete's outcome does not change the return value.
    const sqlite3_int64 id = sqlite3_last_insert_rowid(c->db);
    if (ok && id % 1000 == 0) {
      Exec(*c, "DELETE FROM reports WHERE id <= " + std::to_string(id - kMaxReports));
    }
    Release(std::move(c));
    return ok;
  }

  std::optional<std::vector<Report>> Reports() override {
    std::string error;
    auto c = Acquire(error);
    if (!c) return Fail(error), std::nullopt;
    sqlite3_stmt* s = nullptr;
    std::optional<std::vector<Report>> reports;
    if (sqlite3_prepare_v2(
            c->db, "SELECT id, received, kind, hash, file, flag, value, virus FROM reports ORDER BY id", -1,
            &s, nullptr) == SQLITE_OK) {
      // Engaged before stepping, so an empty table gives an empty list. An error partway resets
      // it, so the caller gets nullopt and never a partial list.
      reports.emplace();
      int rc;
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        Report r;
        r.id = sqlite3_column_int64(s, 0);
        r.received = sqlite3_column_int64(s, 1);
        std::string* texts[] = {&r.kind, &r.hash, &r.file, &r.flag, &r.value, &r.virus};
        for (int i = 0; i < 6; ++i) {
          const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i + 2));
          texts[i]->assign(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(s, i + 2)));
        }
        reports->push_back(std::move(r));
      }
      if (rc != SQLITE_DONE) reports.reset();
    }
    if (!reports) Fail(sqlite3_errmsg(c->db));
    sqlite3_finalize(s);
    Release(std::move(c));
    return reports;
  }

  std::string LastError() const override {
    std::lock_guard lock(mutex_);
    return lastError_;
  }

 private:
  std::unique_ptr<Connection> Connect(std::string& error) {
    auto c = std::make_unique<Connection>();
    const int rc = sqlite3_open_v2(path_.c_str(), &c->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open can still leave a handle that carries the message; c's destructor closes it.
      error = path_ + ": " + (c->db ? sqlite3_errmsg(c->db) : "cannot be opened");
      return nullptr;
    }
    // A statement waits up to 5000 ms for a lock held by another connection before it fails as
    // busy.
    sqlite3_busy_timeout(c->db, 5000);
    // WAL: readers never wait for the writer. NORMAL: a power cut may lose the
    // last reports, never the file.
    if (!Exec(*c, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA mmap_size=1073741824")) {
      error = path_ + ": " + sqlite3_errmsg(c->db);
      return nullptr;
    }
    return c;
  }

  bool Prepare(Connection& c, std::string& error) {
    // SQLITE_PREPARE_PERSISTENT marks the statement as one kept for the whole life of the
    // connection.
    if (sqlite3_prepare_v3(c.db, "SELECT flag, description FROM verdicts WHERE hash = ?", -1,
                           SQLITE_PREPARE_PERSISTENT, &c.lookup, nullptr) != SQLITE_OK) {
      error = path_ + ": " + sqlite3_errmsg(c.db);
      return false;
    }
    return true;
  }

  // Takes the most recently released connection without checking it. Otherwise a new one is opened
  // and prepared outside the lock, so other threads are not held up.
  std::unique_ptr<Connection> Acquire(std::string& error) {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
      }
    }
    auto c = Connect(error);
    if (c && !Prepare(*c, error)) return nullptr;
    return c;
  }

  void Release(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(c));
  }

  // Runs every statement in sql and reports only success; callers read the reason with
  // sqlite3_errmsg.
  static bool Exec(Connection& c, const std::string& sql) {
    return sqlite3_exec(c.db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // Only the latest failure is kept; failures from several threads overwrite one another.
  void Fail(const std::string& error) {
    std::lock_guard lock(mutex_);
    lastError_ = error;
  }

  const std::string path_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<VerdictStore> OpenSqliteStore(const std::string& path, std::string& error) {
  auto store = std::make_unique<SqliteStore>(path);
  // A failed Init leaves error set and yields nullptr; the store and its connection are destroyed
  // with it.
  if (!store->Init(error)) return nullptr;
  return store;
}

}  // namespace zq::server
