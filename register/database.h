// The two database engines of the register behind one small interface: an
// SQLite file (sqlitedb.cpp, over SQLite's C library) and a PostgreSQL
// server (pgdb.cpp, over libpq). Each owner keeps its connection and its
// prepared statements and turns the engine's errors into DatabaseError.
//
// One SQL text serves both engines. Parameters are written $1, $2, ... (a
// number may repeat); every value is bound, never spliced into the text.
// Results come back as text, NULL as an absent value, whatever the column's
// type, since both engines print integers the same way.
#ifndef TALLYVAR_REGISTER_DATABASE_H_
#define TALLYVAR_REGISTER_DATABASE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A bound value: text, a whole number, or NULL.
class SqlValue {
 public:
  SqlValue() = default;  // NULL
  SqlValue(std::string text) : text_(std::move(text)), kind_(kText) {}
  SqlValue(const char* text) : text_(text), kind_(kText) {}
  SqlValue(int64_t number) : number_(number), kind_(kNumber) {}
  SqlValue(int number) : number_(number), kind_(kNumber) {}
  // Text, or NULL for a null pointer.
  static SqlValue OrNull(const std::string* text) { return text ? SqlValue(*text) : SqlValue(); }

  bool IsNull() const { return kind_ == kNull; }
  bool IsNumber() const { return kind_ == kNumber; }
  int64_t Number() const { return number_; }
  // The text, or the number in decimal.
  std::string Text() const { return kind_ == kNumber ? std::to_string(number_) : text_; }

 private:
  std::string text_;
  int64_t number_ = 0;
  enum { kNull, kText, kNumber } kind_ = kNull;
};

using SqlRow = std::vector<std::optional<std::string>>;
using SqlRows = std::vector<SqlRow>;

// What went wrong, in the terms the register acts on.
enum class DatabaseFault {
  kRetry,       // a concurrent writer won: run the whole transaction again
  kConstraint,  // a unique or other constraint refused the change
  kNotADatabase,  // the file is no database of this engine
  kDamaged,     // the file is a damaged database
  kUnavailable,  // cannot open or connect: no server, no access
  kMissing,     // no such file, and it was not to be created
  kOther,
};

class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(DatabaseFault fault, const std::string& message)
      : std::runtime_error(message), fault_(fault) {}
  DatabaseFault Fault() const { return fault_; }

 private:
  DatabaseFault fault_;
};

enum class Engine { kSqlite, kPostgres };

class Database {
 public:
  virtual ~Database() = default;
  virtual Engine Kind() const = 0;
  // Runs one statement with its parameters and returns its rows (none for a
  // statement that returns none). Throws DatabaseError.
  virtual SqlRows Run(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
  // Starts a transaction; a writing one takes the write lock at once
  // (SQLite: BEGIN IMMEDIATE, so two writers queue on the busy timeout
  // rather than fail when the second upgrades; PostgreSQL: SERIALIZABLE).
  virtual void Begin(bool write) = 0;
  virtual void Commit() = 0;
  // Never throws: rolling back a transaction that a failure ended is no fault.
  virtual void Rollback() = 0;
  // Whether a table of this name exists.
  virtual bool HasTable(const std::string& name) = 0;
  // Whether the database holds any table at all (a new one holds none).
  virtual bool Empty() = 0;
  // Makes the lasting settings of a database that is known to be ours (a
  // register, or an empty one becoming one); nothing before this changes
  // the file. SQLite: the file and its -wal and -shm are made the owner's
  // alone (a register holds the product keys' digest key), or refused when
  // they cannot be; opened for writing, the journal becomes WAL. Throws
  // DatabaseError.
  virtual void Settle() = 0;
};

enum class SqliteOpen {
  kReadOnly,   // the file must exist; nothing is ever written
  kReadWrite,  // the file must exist
  kCreate,     // created when missing (mode 0600, its missing folders 0700)
};

// Opens an SQLite file with a busy timeout; the first read refuses a file
// that is no SQLite database, or a damaged one. Throws DatabaseError
// (kMissing for a file that is not there and not to be created).
std::unique_ptr<Database> OpenSqlite(const std::string& path, SqliteOpen mode = SqliteOpen::kCreate);
// Connects to a PostgreSQL server by a libpq connection string or URI.
// Throws DatabaseError, whose message never holds libpq's own words about
// the connection or the string: they may repeat it, password and all.
std::unique_ptr<Database> OpenPostgres(const std::string& conninfo);

#endif  // TALLYVAR_REGISTER_DATABASE_H_
