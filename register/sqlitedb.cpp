// The SQLite owner: one connection to one file, its prepared statements kept
// for the connection's life.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <unordered_map>
#include <vector>
#include <string>

#include "register/database.h"

namespace {

// How long a writer waits for another to finish before it gives up.
const int kBusyTimeoutMs = 30000;

DatabaseFault FaultOf(int code) {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DatabaseFault::kRetry;
    case SQLITE_CONSTRAINT: return DatabaseFault::kConstraint;
    case SQLITE_NOTADB: return DatabaseFault::kNotADatabase;
    case SQLITE_CORRUPT: return DatabaseFault::kDamaged;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH: return DatabaseFault::kUnavailable;
    default: return DatabaseFault::kOther;
  }
}

// Creates the folders of path that do not exist, each 0700 (the register's
// folder holds no one else's files).
void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      throw DatabaseError(DatabaseFault::kUnavailable, "its folder cannot be created");
  }
}

class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
      MakeParents(path);
      // Created empty with the owner's access only: SQLite gives its WAL
      // and shared-memory files the mode of the database file.
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST)
        throw DatabaseError(DatabaseFault::kUnavailable, "cannot be created");
      if (fd >= 0) close(fd);
    } else if (!S_ISREG(info.st_mode)) {
      throw DatabaseError(DatabaseFault::kNotADatabase, "is not a file");
    }
    try {
      const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
      if (rc != SQLITE_OK) Fail(rc);
      sqlite3_extended_result_codes(db_, 1);
      sqlite3_busy_timeout(db_, kBusyTimeoutMs);
      // The first statement reads the header: a foreign or damaged file is
      // refused here.
      Run("PRAGMA journal_mode=WAL", {});
      Run("PRAGMA foreign_keys=ON", {});
      // Pages kept in memory: the identity facts' indexes of a large
      // register stay there, rather than read again for every request.
      Run("PRAGMA cache_size=-65536", {});
      // The log moved into the file every 40 MB rather than 4: a bulk add
      // waits for the disk far less often. Every commit is still synced.
      Run("PRAGMA wal_autocheckpoint=10000", {});
    } catch (...) {
      Close();
      throw;
    }
  }

  ~SqliteDatabase() override { Close(); }

  Engine Kind() const override { return Engine::kSqlite; }

  SqlRows Run(const std::string& sql, const std::vector<SqlValue>& params) override {
    const Prepared& prepared = Prepare(sql);
    sqlite3_stmt* statement = prepared.statement;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (size_t p = 1; p <= prepared.values.size(); ++p) {
      const size_t index = prepared.values[p - 1];
      if (index == 0 || index > params.size())
        throw DatabaseError(DatabaseFault::kOther, "a statement names a parameter it was not given");
      const SqlValue& value = params[index - 1];
      int rc;
      if (value.IsNull()) {
        rc = sqlite3_bind_null(statement, static_cast<int>(p));
      } else if (value.IsNumber()) {
        rc = sqlite3_bind_int64(statement, static_cast<int>(p), value.Number());
      } else {
        const std::string text = value.Text();
        rc = sqlite3_bind_text(statement, static_cast<int>(p), text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
      }
      if (rc != SQLITE_OK) Fail(rc);
    }
    SqlRows rows;
    for (;;) {
      const int rc = sqlite3_step(statement);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        sqlite3_reset(statement);
        Fail(rc);
      }
      SqlRow row;
      const int columns = sqlite3_column_count(statement);
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
          row.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    return rows;
  }

  void Begin(bool write) override { Run(write ? "BEGIN IMMEDIATE" : "BEGIN", {}); }
  void Commit() override { Run("COMMIT", {}); }
  void Rollback() override {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

  bool HasTable(const std::string& name) override {
    return !Run("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = $1", {name}).empty();
  }
  bool Empty() override { return Run("SELECT 1 FROM sqlite_master LIMIT 1", {}).empty(); }

 private:
  // A prepared statement, and for each of its parameters the number N of
  // its name "$N": the value it takes.
  struct Prepared {
    sqlite3_stmt* statement = nullptr;
    std::vector<size_t> values;
  };

  const Prepared& Prepare(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    Prepared prepared;
    const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &prepared.statement, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    const int count = sqlite3_bind_parameter_count(prepared.statement);
    for (int p = 1; p <= count; ++p) {
      const char* name = sqlite3_bind_parameter_name(prepared.statement, p);
      prepared.values.push_back(name && name[0] == '$' ? std::strtoul(name + 1, nullptr, 10) : 0);
    }
    return statements_.emplace(sql, std::move(prepared)).first->second;
  }

  [[noreturn]] void Fail(int rc) {
    const DatabaseFault fault = FaultOf(rc);
    switch (fault) {
      case DatabaseFault::kNotADatabase:
        throw DatabaseError(fault, "is not an SQLite database");
      case DatabaseFault::kDamaged:
        throw DatabaseError(fault, "is a damaged SQLite database");
      default:
        // SQLite's own words: they name no value of ours.
        throw DatabaseError(fault, std::string("SQLite: ") + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
    }
  }

  void Close() {
    for (auto& entry : statements_) sqlite3_finalize(entry.second.statement);
    statements_.clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Prepared> statements_;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path) {
  return std::make_unique<SqliteDatabase>(path);
}
