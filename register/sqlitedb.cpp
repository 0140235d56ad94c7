// The SQLite owner: one connection to one file, its prepared statements kept
// for the connection's life.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>
#include <string>

#include "register/database.h"

namespace {

// How long a writer waits for another to finish before it gives up.
const int kBusyTimeoutMs = 30000;

// The log's length, in pages, at which its pages are copied into the file
// (SQLite's own default is 1,000): every 40 MB rather than 4, so a bulk add
// waits for the disk far less often.
const int kCheckpointPages = 10000;
// What a copying pass may leave for the writer to copy itself.
const int kCheckpointTailPages = 500;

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

// Whether this user may make files in path's folder.
bool FolderWritable(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

// SQLite's URI of the file, read as one that nothing changes.
std::string ImmutableUri(const std::string& path) {
  static const char kHex[] = "0123456789abcdef";
  std::string uri = "file:";
  for (const char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    }
  }
  return uri + "?immutable=1";
}

// Copies a register file's log into the file (SQLite's checkpoint) on a
// thread and a connection of its own, beside the writers: copying a long
// log and syncing the file takes a tenth of a second or more, and a writer
// that did it at its commit (SQLite's way) held every writer queued behind
// it as long. Passive: it never waits for a reader or a writer, nor makes
// them wait. The log starts afresh only when a writer begins with all of it
// copied, so after each pass the next writer to find the log long copies
// the rest itself (Committed, below): a short rest when the pass caught up,
// whatever it left otherwise (SQLite's own way, which bounds the log). Until
// a writer has, the thread starts no other pass, which would hold SQLite's
// checkpoint lock and turn the writer's copy away. One a file in the
// process, shared by its writing connections; its thread starts with the
// first pass asked for, so a short command never has one.
class Checkpointer {
 public:
  explicit Checkpointer(std::string path) : path_(std::move(path)) {}
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  ~Checkpointer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    // The last connection to the file copies the rest of the log at its close.
    if (db_) sqlite3_close_v2(db_);
  }

  // Asks for a pass; returns at once. Throws std::system_error when the
  // thread cannot start.
  void Request() {
    std::lock_guard<std::mutex> lock(mutex_);
    wanted_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    wake_.notify_one();
  }

  // Whether a pass has ended since the last call (answered once): the
  // caller is to copy the rest (CopyHere), or, when the log has started
  // afresh meanwhile, nobody is.
  bool TakePassDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool done = passDone_;
    passDone_ = false;
    if (done) wake_.notify_one();
    return done;
  }

  // Copies the log on db, the caller's connection, once any pass in
  // progress has ended (SQLite would turn a second copier away), and lets
  // the thread pass again. A writer that waits here adds nothing to the
  // log meanwhile. Throws std::system_error when a lock cannot be taken.
  void CopyHere(sqlite3* db) {
    std::lock_guard<std::mutex> passing(passing_);
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    TakePassDone();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || (wanted_ && !passDone_); });
      if (stop_) return;
      wanted_ = false;
      lock.unlock();
      {
        std::lock_guard<std::mutex> passing(passing_);
        Pass();
      }
      lock.lock();
      passDone_ = true;
    }
  }

  // Copies until what the writers added meanwhile is short (a few rounds at
  // most), or until it cannot (the file unreachable, a reader holding old
  // pages, another process copying).
  void Pass() {
    if (!db_) {
      if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
          sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return;
      }
    }
    for (int round = 0; round < 4; ++round) {
      int logged = 0, copied = 0;
      if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) != SQLITE_OK ||
          logged - copied <= kCheckpointTailPages)
        return;
    }
  }

  const std::string path_;
  sqlite3* db_ = nullptr;  // the thread's alone
  std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false, passDone_ = false, stop_ = false;
  // Held by whoever copies the log: the thread's pass, or a writer's copy.
  std::mutex passing_;
  std::thread thread_;
};

// The file's checkpointer, shared with the process's other connections to it
// by the same path.
std::shared_ptr<Checkpointer> CheckpointerOf(const std::string& path) {
  static std::mutex mutex;
  static auto* const all = new std::map<std::string, std::weak_ptr<Checkpointer>>();
  std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<Checkpointer> checkpointer = (*all)[path].lock();
  if (!checkpointer) {
    checkpointer = std::make_shared<Checkpointer>(path);
    (*all)[path] = checkpointer;
  }
  return checkpointer;
}

class SqliteDatabase : public Database {
 public:
  SqliteDatabase(const std::string& path, SqliteOpen mode) : path_(path), readOnly_(mode == SqliteOpen::kReadOnly) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
      // ENOTDIR: a file stands where a folder of the path would be.
      if (errno != ENOENT && errno != ENOTDIR) throw DatabaseError(DatabaseFault::kUnavailable, "cannot be reached");
      if (mode != SqliteOpen::kCreate) throw DatabaseError(DatabaseFault::kMissing, "there is no such file");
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
      try {
        Connect(path, (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX);
      } catch (const DatabaseError& error) {
        // A register in WAL mode whose folder this user cannot write: SQLite
        // cannot make the shared-memory file its readers share, and refuses
        // even to read. With no log beside it, the file alone is the whole
        // register: read as it stands (a writer of another user at the same
        // moment is not seen).
        struct stat wal;
        if (!readOnly_ || error.Fault() != DatabaseFault::kUnavailable || FolderWritable(path) ||
            stat((path + "-wal").c_str(), &wal) == 0)
          throw;
        Close();
        Connect(ImmutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI);
      }
      Run("PRAGMA foreign_keys=ON", {});
      // Pages kept in memory: the identity facts' indexes of a large
      // register stay there, rather than read again for every request.
      Run("PRAGMA cache_size=-65536", {});
      // The log's copying into the file: Committed's, in place of SQLite's.
      if (!readOnly_) {
        checkpointer_ = CheckpointerOf(path);
        sqlite3_wal_hook(db_, &Committed, this);
      }
      // With the log (Settle), a commit is written to it but not synced: a
      // process killed at any point, SIGKILL included, loses no commit,
      // since the system holds what was written. A power loss or a crash
      // of the system may lose the last commits before a checkpoint syncs
      // them, never the file's consistency (docs/register.md).
      Run("PRAGMA synchronous=NORMAL", {});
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

  void Settle() override {
    // The file and SQLite's companions, where they are: group and others
    // lose every access (a file made by touch, or copied with 0644).
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const std::string file = path_ + suffix;
      struct stat info;
      if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 077) == 0) continue;
      if (chmod(file.c_str(), info.st_mode & 07700) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        const std::string what = *suffix ? std::string("its ") + suffix + " file" : std::string("the file");
        throw DatabaseError(DatabaseFault::kUnavailable,
                            what + " is open to other users (mode " + mode +
                                ") and cannot be made its owner's alone: its owner must run chmod 600 on it");
      }
    }
    // Readers never wait for the writer, and writers queue.
    if (!readOnly_) Run("PRAGMA journal_mode=WAL", {});
  }

 private:
  // Opens name and reads the header with a first statement: a foreign or
  // damaged file is refused here, and nothing of it has changed (the
  // journal mode is Settle's, once the file is known to be a register).
  void Connect(const std::string& name, int flags) {
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    Run("SELECT count(*) FROM sqlite_master", {});
  }

  // After each commit to the log of pages in all: once it is long, a pass
  // of the checkpointer is asked for, and the writer copies the rest a pass
  // left. A log four times too long (the checkpointer cannot keep up, or
  // cannot open the file) is copied here, as SQLite itself would, after
  // the pass in progress: the log stays within about four times its
  // copying length whatever the thread's pace. Called
  // from within SQLite's commit, which has already succeeded: nothing may
  // leave it by an exception, and a checkpointer that cannot start is
  // replaced by copying here.
  static int Committed(void* self, sqlite3* db, const char* /*name*/, int pages) noexcept {
    Checkpointer& checkpointer = *static_cast<SqliteDatabase*>(self)->checkpointer_;
    try {
      if (pages < kCheckpointPages) {
        checkpointer.TakePassDone();  // a rest nobody is to copy: the log started afresh
        return SQLITE_OK;
      }
      if (checkpointer.TakePassDone() || pages >= 4 * kCheckpointPages)
        checkpointer.CopyHere(db);
      else
        checkpointer.Request();
      return SQLITE_OK;
    } catch (...) {
    }
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
  }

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

  const std::string path_;
  const bool readOnly_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Prepared> statements_;
  // Writing connections only. Let go after the destructor's Close, so that
  // the checkpointer's connection, when it has one, is the file's last.
  std::shared_ptr<Checkpointer> checkpointer_;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path, SqliteOpen mode) {
  return std::make_unique<SqliteDatabase>(path, mode);
}
