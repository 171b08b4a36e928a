/*
 * Keeps verdicts and reports in PostgreSQL through libpq, behind the VerdictStore interface. Init
 * connects once, detects a hot-standby replica, creates the schema on a primary and prepares the
 * statements, then leaves that connection in the pool. Each operation takes a connection with
 * Acquire, runs its SQL and gives it back with Release. Connections whose status is no longer OK
 * are dropped, and new ones are opened and prepared on demand. Failures are recorded under the
 * mutex for LastError, and a replica refuses both kinds of write.
 */
#include "server/PostgresStore.h"

#include <libpq-fe.h>

#include <ctime>
#include <mutex>

namespace zq::server {
namespace {

// Several servers may start at once against a fresh database: the schema is
// created under an advisory lock so they do not trip over each other.
constexpr char kSchema[] =
    "SELECT pg_advisory_lock(726354);"
    "CREATE TABLE IF NOT EXISTS verdicts ("
    " hash text PRIMARY KEY, flag integer NOT NULL, description text NOT NULL);"
    "CREATE TABLE IF NOT EXISTS reports ("
    " id bigserial PRIMARY KEY, received bigint NOT NULL, kind text NOT NULL,"
    " hash text NOT NULL, file text NOT NULL, flag text NOT NULL, value text NOT NULL,"
    " virus text NOT NULL);"
    "SELECT pg_advisory_unlock(726354);";

// Owns one libpq connection and closes it with PQfinish when destroyed, so dropping the unique_ptr
// is how an unwanted connection is discarded.
struct Connection {
  PGconn* conn = nullptr;
  ~Connection() { PQfinish(conn); }
};

// A result that clears itself.
struct Result {
  PGresult* r;
  explicit Result(PGresult* result) : r(result) {}
  ~Result() { PQclear(r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ExecStatusType Status() const { return PQresultStatus(r); }
  // Commands report PGRES_COMMAND_OK and queries report PGRES_TUPLES_OK; both count as success.
  bool Ok() const { return Status() == PGRES_COMMAND_OK || Status() == PGRES_TUPLES_OK; }
};

// Escapes text for COPY's text format, where a tab ends a column and a newline ends a row. A
// description holding a tab is sent as backslash-t, so it stays one column.
void CopyEscape(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

class PostgresStore : public VerdictStore {
 public:
  explicit PostgresStore(std::string url) : url_(std::move(url)) {}

  bool Init(std::string& error) {
    auto c = Connect(error);
    if (!c) return false;
    // A replica answers lookups only: its schema comes from the primary.
    Result recovery(PQexec(c->conn, "SELECT pg_is_in_recovery()"));
    if (!recovery.Ok() || PQntuples(recovery.r) != 1) {
      error = PQerrorMessage(c->conn);
      return false;
    }
    // libpq returns the boolean as the text "t" or "f".
    replica_ = std::string(PQgetvalue(recovery.r, 0, 0)) == "t";
    // Only a primary runs the schema script; a replica takes its tables from the primary.
    if (!replica_) {
      Result r(PQexec(c->conn, kSchema));
      if (!r.Ok()) {
        error = PQerrorMessage(c->conn);
        return false;
      }
    }
    // Prepared statements belong to a single connection, so this one is prepared before it joins
    // the pool.
    if (!Prepare(*c, error)) return false;
    Release(std::move(c));
    return true;
  }

  LookupResult Lookup(const std::string& hash, Verdict& out) override {
    // A connection that broke since its last use fails once; the retry
    // takes a fresh one.
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string error;
      auto c = Acquire(error);
      if (!c) return Fail(error), LookupResult::kFailed;
      const char* values[] = {hash.c_str()};
      Result r(PQexecPrepared(c->conn, "lookup", 1, values, nullptr, nullptr, 0));
      if (!r.Ok()) {
        Fail(PQerrorMessage(c->conn));
        // A failed statement on a connection that still reports OK is an error of the query
        // itself. The connection goes back to the pool and no retry is made.
        if (PQstatus(c->conn) == CONNECTION_OK) {
          Release(std::move(c));
          return LookupResult::kFailed;
        }
        continue;  // the broken connection is dropped
      }
      LookupResult result = LookupResult::kUnknown;
      if (PQntuples(r.r) > 0) {
        out.hash = hash;
        // The flag arrives as text and is parsed with atoi; the description is copied using its
        // reported length.
        out.flag = std::atoi(PQgetvalue(r.r, 0, 0));
        out.description.assign(PQgetvalue(r.r, 0, 1), static_cast<size_t>(PQgetlength(r.r, 0, 1)));
        result = LookupResult::kFound;
      }
      Release(std::move(c));
      return result;
    }
    return LookupResult::kFailed;
  }

  bool PutVerdicts(const std::vector<Verdict>& verdicts) override {
    if (replica_) return Fail(kReplica), false;
    std::string error;
    auto c = Acquire(error);
    if (!c) return Fail(error), false;
    // COPY into a staging table, then one upsert: millions of rows load in
    // seconds instead of one statement each.
    bool ok =
        Exec(*c, "BEGIN") == PGRES_COMMAND_OK &&
        Exec(*c, "CREATE TEMP TABLE staging (hash text, flag integer, description text) ON COMMIT DROP") ==
            PGRES_COMMAND_OK;
    // COPY starts only when BEGIN and the temp table both succeeded; the server answers
    // PGRES_COPY_IN while it waits for rows.
    const bool copying = ok && Exec(*c, "COPY staging FROM STDIN") == PGRES_COPY_IN;
    ok = copying;
    std::string chunk;
    for (size_t i = 0; ok && i < verdicts.size(); ++i) {
      const Verdict& v = verdicts[i];
      chunk += v.hash;
      chunk += '\t';
      chunk += std::to_string(v.flag);
      chunk += '\t';
      CopyEscape(chunk, v.description);
      chunk += '\n';
      // Rows go out in pieces of at least 1 MiB (1 << 20 bytes), with the remainder sent after the
      // last row. A failed put stops the loop; an empty list sends nothing and the COPY ends
      // empty.
      if (chunk.size() >= (1 << 20) || i + 1 == verdicts.size()) {
        ok = PQputCopyData(c->conn, chunk.data(), static_cast<int>(chunk.size())) == 1;
        chunk.clear();
      }
    }
    // Ends the COPY whenever it was started, aborting it when a put failed, so the connection has
    // left COPY mode before the next statement.
    if (copying && Exec(*c, nullptr, ok) != PGRES_COMMAND_OK) ok = false;
    // DISTINCT ON keeps one staging row per hash, because ON CONFLICT DO UPDATE may not touch the
    // same row twice in one statement.
    ok = ok && Exec(*c,
                    "INSERT INTO verdicts SELECT DISTINCT ON (hash) hash, flag, description FROM staging"
                    " ON CONFLICT (hash) DO UPDATE SET flag = EXCLUDED.flag,"
                    " description = EXCLUDED.description") == PGRES_COMMAND_OK;
    ok = ok && Exec(*c, "COMMIT") == PGRES_COMMAND_OK;
    // The failure is recorded before ROLLBACK so LastError holds the failing message; the rollback
    // also discards the temp table.
    if (!ok) {
      Fail(PQerrorMessage(c->conn));
      Exec(*c, "ROLLBACK");
    }
    Release(std::move(c));
    return ok;
  }

  bool AddReport(const Report& r) override {
    if (replica_) return Fail(kReplica), false;
    std::string error;
    auto c = Acquire(error);
    if (!c) return Fail(error), false;
    // Reception time in Unix seconds, sent as text like every other parameter.
    const std::string received = std::to_string(static_cast<long long>(std::time(nullptr)));
    const char* values[] = {received.c_str(), r.kind.c_str(),  r.hash.c_str(), r.file.c_str(),
                            r.flag.c_str(),   r.value.c_str(), r.virus.c_str()};
    Result result(PQexecPrepared(c->conn, "report", 7, values, nullptr, nullptr, 0));
    // RETURNING id makes a successful insert a one-row query result rather than a command status.
    const bool ok = result.Status() == PGRES_TUPLES_OK && PQntuples(result.r) == 1;
    if (!ok) {
      Fail(PQerrorMessage(c->conn));
    } else if (const long long id = std::atoll(PQgetvalue(result.r, 0, 0)); id % 1000 == 0) {
      Exec(*c, ("DELETE FROM reports WHERE id <= " + std::to_string(id - kMaxReports)).c_str());
    }
    Release(std::move(c));
    return ok;
  }

  std::optional<std::vector<Report>> Reports() override {
    std::string error;
    auto c = Acquire(error);
    if (!c) return Fail(error), std::nullopt;
    Result r(PQexec(c->conn,
                    "SELECT id, received, kind, hash, file, flag, value, virus FROM reports ORDER BY id"));
    // On a failed query the connection is not returned to the pool; it closes when c goes out of
    // scope.
    if (r.Status() != PGRES_TUPLES_OK) {
      Fail(PQerrorMessage(c->conn));
      return std::nullopt;
    }
    std::vector<Report> reports;
    for (int row = 0; row < PQntuples(r.r); ++row) {
      Report report;
      report.id = std::atoll(PQgetvalue(r.r, row, 0));
      report.received = std::atoll(PQgetvalue(r.r, row, 1));
      std::string* texts[] = {&report.kind, &report.hash,  &report.file,
                              &report.flag, &report.value, &report.virus};
      // Result columns 2 to 7 map, in order, to the six text fields.
      for (int i = 0; i < 6; ++i) texts[i]->assign(PQgetvalue(r.r, row, i + 2));
      reports.push_back(std::move(report));
    }
    Release(std::move(c));
    return reports;
  }

  std::string LastError() const override {
    std::lock_guard lock(mutex_);
    return lastError_;
  }

 private:
  // Trailing newlines at the end of libpq's messages are trimmed from the error.
  std::unique_ptr<Connection> Connect(std::string& error) {
    auto c = std::make_unique<Connection>();
    c->conn = PQconnectdb(url_.c_str());
    if (!c->conn || PQstatus(c->conn) != CONNECTION_OK) {
      error = c->conn ? PQerrorMessage(c->conn) : "cannot reach the database";
      while (!error.empty() && error.back() == '\n') error.pop_back();
      return nullptr;
    }
    return c;
  }

  // On a replica only "lookup" is prepared, matching the reads a replica serves.
  bool Prepare(Connection& c, std::string& error) {
    Result lookup(
        PQprepare(c.conn, "lookup", "SELECT flag, description FROM verdicts WHERE hash = $1", 1, nullptr));
    if (replica_) {
      if (lookup.Ok()) return true;
      error = PQerrorMessage(c.conn);
      return false;
    }
    Result report(PQprepare(c.conn, "report",
                            "INSERT INTO reports (received, kind, hash, file, flag, value, virus)"
                            " VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                            7, nullptr));
    if (!lookup.Ok() || !report.Ok()) {
      error = PQerrorMessage(c.conn);
      return false;
    }
    return true;
  }

  // Takes the most recently released connection, discarding idle ones whose status is no longer
  // OK. The lock is released before Connect, so a slow connect does not hold up other threads. A
  // new connection that fails to prepare is closed and yields null with error set.
  std::unique_ptr<Connection> Acquire(std::string& error) {
    {
      std::lock_guard lock(mutex_);
      while (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        if (PQstatus(c->conn) == CONNECTION_OK) return c;
      }
    }
    auto c = Connect(error);
    if (c && !Prepare(*c, error)) return nullptr;
    return c;
  }

  // The pool has no cap: every released connection is kept until a later Acquire finds it broken.
  void Release(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(c));
  }

  // Runs `sql`, or with nullptr ends a COPY (`ok` false aborts it).
  static ExecStatusType Exec(Connection& c, const char* sql, bool ok = true) {
    // PQputCopyEnd with a message makes the server fail the COPY. All results are then drained
    // with PQgetResult until it returns null, since the connection takes no new command before
    // that. The status kept is the last one that was not COMMAND_OK.
    if (!sql) {
      if (PQputCopyEnd(c.conn, ok ? nullptr : "aborted") != 1) return PGRES_FATAL_ERROR;
      ExecStatusType status = PGRES_COMMAND_OK;
      while (PGresult* r = PQgetResult(c.conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) status = PQresultStatus(r);
        PQclear(r);
      }
      return status;
    }
    // A multi-statement string gives the status of its last statement.
    Result r(PQexec(c.conn, sql));
    return r.Status();
  }

  // Only the latest failure is kept; failures from several threads overwrite one another.
  void Fail(const std::string& error) {
    std::lock_guard lock(mutex_);
    lastError_ = error;
  }

  static constexpr char kReplica[] =
      "the store is a read-only replica: reports and verdicts go to the primary";
  const std::string url_;
  // Set once in Init, before the store is handed out, and only read afterwards.
  bool replica_ = false;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<VerdictStore> OpenPostgresStore(const std::string& url, std::string& error) {
  auto store = std::make_unique<PostgresStore>(url);
  // A failed Init leaves error set and yields nullptr; the store and its pooled connection are
  // destroyed with it.
  if (!store->Init(error)) return nullptr;
  return store;
}

}  // namespace zq::server
