// The PostgreSQL owner: one libpq connection, its statements prepared once
// each by name.
#include <libpq-fe.h>

#include <map>
#include <memory>
#include <string>

#include "register/database.h"

namespace {

struct ResultCloser {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

DatabaseFault FaultOf(const char* state) {
  const std::string code = state ? state : "";
  // serialization_failure, deadlock_detected; a unique violation between two
  // writers that inserted the same row is resolved by running again, when
  // the second sees the first's row.
  if (code == "40001" || code == "40P01") return DatabaseFault::kRetry;
  if (code.compare(0, 2, "23") == 0) return DatabaseFault::kConstraint;
  if (code.compare(0, 2, "08") == 0 || code.compare(0, 2, "28") == 0) return DatabaseFault::kUnavailable;
  return DatabaseFault::kOther;
}

// libpq's message on one line; it never holds the password.
std::string OneLine(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

class PostgresDatabase : public Database {
 public:
  explicit PostgresDatabase(const std::string& conninfo) : connection_(PQconnectdb(conninfo.c_str())) {
    if (connection_ == nullptr) throw DatabaseError(DatabaseFault::kUnavailable, "PostgreSQL: out of memory");
    if (PQstatus(connection_) != CONNECTION_OK) {
      const std::string message = "PostgreSQL: " + OneLine(PQerrorMessage(connection_));
      PQfinish(connection_);
      throw DatabaseError(DatabaseFault::kUnavailable, message);
    }
    try {
      // Notices (CREATE ... IF NOT EXISTS) are not ours to print.
      PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
      Run("SET client_min_messages TO warning", {});
    } catch (...) {
      PQfinish(connection_);
      throw;
    }
  }

  ~PostgresDatabase() override { PQfinish(connection_); }

  Engine Kind() const override { return Engine::kPostgres; }

  SqlRows Run(const std::string& sql, const std::vector<SqlValue>& params) override {
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t p = 0; p < params.size(); ++p) {
      if (params[p].IsNull()) continue;
      texts[p] = params[p].Text();
      values[p] = texts[p].c_str();
    }
    const std::string& name = Prepare(sql, static_cast<int>(params.size()));
    Result result(PQexecPrepared(connection_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                 nullptr, nullptr, 0));
    Check(result.get());
    SqlRows rows;
    const int count = PQntuples(result.get()), columns = PQnfields(result.get());
    rows.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
      SqlRow row;
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(result.get(), r, c))
          row.emplace_back();
        else
          row.emplace_back(std::string(PQgetvalue(result.get(), r, c),
                                       static_cast<size_t>(PQgetlength(result.get(), r, c))));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void Begin(bool write) override {
    Plain(write ? "BEGIN ISOLATION LEVEL SERIALIZABLE" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  }
  void Commit() override { Plain("COMMIT"); }
  void Rollback() override {
    if (PQtransactionStatus(connection_) != PQTRANS_IDLE) Result(PQexec(connection_, "ROLLBACK"));
  }

  bool HasTable(const std::string& name) override {
    return !Run("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                "AND table_name = $1",
                {name})
                .empty();
  }
  bool Empty() override {
    return Run("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() LIMIT 1", {})
        .empty();
  }

 private:
  void Plain(const char* sql) {
    Result result(PQexec(connection_, sql));
    Check(result.get());
  }

  const std::string& Prepare(const std::string& sql, int params) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    const std::string name = "s" + std::to_string(statements_.size());
    Result result(PQprepare(connection_, name.c_str(), sql.c_str(), params, nullptr));
    Check(result.get());
    return statements_.emplace(sql, name).first->second;
  }

  void Check(PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    if (result == nullptr || PQstatus(connection_) != CONNECTION_OK)
      throw DatabaseError(DatabaseFault::kUnavailable, "PostgreSQL: " + OneLine(PQerrorMessage(connection_)));
    throw DatabaseError(FaultOf(PQresultErrorField(result, PG_DIAG_SQLSTATE)),
                        "PostgreSQL: " + OneLine(PQresultErrorMessage(result)));
  }

  PGconn* connection_;
  std::map<std::string, std::string> statements_;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& conninfo) {
  return std::make_unique<PostgresDatabase>(conninfo);
}
