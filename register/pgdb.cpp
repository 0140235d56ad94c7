// The PostgreSQL owner: one libpq connection, its statements prepared once
// each by name.
//
// libpq is loaded when a PostgreSQL register is first opened, not linked:
// the Linux archive's program needs only the C library, and a vendor who
// keeps the register in a file needs no libpq at all.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <map>
#include <memory>
#include <string>

#include "register/database.h"

namespace {

// The libpq calls this owner makes, resolved from libpq.so.5.
struct Libpq {
#define TALLYVAR_LIBPQ_CALLS(X)                                                                      \
  X(PQconnectdb) X(PQstatus) X(PQerrorMessage) X(PQfinish) X(PQsetNoticeProcessor) X(PQexecPrepared) \
  X(PQntuples) X(PQnfields) X(PQgetisnull) X(PQgetvalue) X(PQgetlength) X(PQexec)                   \
  X(PQtransactionStatus) X(PQprepare) X(PQresultStatus) X(PQresultErrorField)                        \
  X(PQresultErrorMessage) X(PQclear) X(PQconninfoParse) X(PQconninfoFree) X(PQfreemem)
#define TALLYVAR_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
  TALLYVAR_LIBPQ_CALLS(TALLYVAR_LIBPQ_POINTER)
#undef TALLYVAR_LIBPQ_POINTER
  bool loaded = false;
};

// The library, loaded once for the process (and never unloaded); throws
// when it cannot be.
const Libpq& Pq() {
  static const Libpq pq = [] {
    Libpq table;
    void* library = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return table;
#define TALLYVAR_LIBPQ_RESOLVE(name) \
  table.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (table.name == nullptr) return table;
    TALLYVAR_LIBPQ_CALLS(TALLYVAR_LIBPQ_RESOLVE)
#undef TALLYVAR_LIBPQ_RESOLVE
    table.loaded = true;
    return table;
  }();
  if (!pq.loaded)
    throw DatabaseError(DatabaseFault::kUnavailable,
                        "PostgreSQL needs libpq, which is not installed (Debian: libpq5)");
  return pq;
}

struct ResultCloser {
  void operator()(PGresult* result) const { Pq().PQclear(result); }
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

// libpq's message on one line: for a statement's failure, the server's own
// words about it, which name none of the connection's values.
std::string OneLine(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n' || c == '\t') c = ' ';
  return text;
}

// libpq's messages about a connection string or a connection quote the
// string, or a piece of it, password and all: they are never shown. What
// they say is told in our words, found by a fixed piece of libpq's (English)
// text; a message none of these fits, or a translated one, gets the last
// row's.
struct Diagnosis {
  const char* libpq;  // a piece of libpq's message
  const char* words;  // ours
};

const Diagnosis kParseDiagnoses[] = {
    {"invalid percent-encoded token", "a %-escape that is not '%' and two hex digits"},
    {"forbidden value %00", "a %00 escape"},
    {"looking for matching \"]\"", "an IPv6 address without its closing ']'"},
    {"IPv6 host address may not be empty", "an empty IPv6 address '[]'"},
    {"unexpected character", "an unexpected character after the host (':' or '/' comes there)"},
    {"extra key/value separator", "a query parameter with a second '='"},
    {"missing key/value separator", "a query parameter without '='"},
    {"invalid URI query parameter", "a query parameter libpq does not know"},
    {"invalid connection option", "a keyword libpq does not know (its keywords are lower case: host, port, dbname, user, ...)"},
    {"missing \"=\" after", "a keyword without '=' and a value"},
    {"unterminated quoted string", "a quoted value without its closing quote"},
    {"out of memory", "libpq ran out of memory"},
    {"", "libpq cannot read it"},
};

const Diagnosis kConnectDiagnoses[] = {
    {"password authentication failed", "the server refused the user name or password"},
    {"no password supplied", "the server asks for a password and none was given"},
    {"FATAL:  database \"", "the server has no such database"},
    {"FATAL:  role \"", "the server has no such user"},
    {"no pg_hba.conf entry", "the server does not let this user connect from here (pg_hba.conf)"},
    {"authentication", "the server refused to authenticate this user"},
    {"Connection refused", "no server answers there (connection refused)"},
    {"No such file or directory", "no server's socket is there"},
    {"could not translate host name", "the host name cannot be resolved"},
    {"timeout expired", "the server did not answer in time"},
    {"Permission denied", "the server's socket cannot be reached (permission denied)"},
    {"SSL", "the TLS connection could not be made (sslmode, a certificate or a key)"},
    {"certificate", "the TLS connection could not be made (sslmode, a certificate or a key)"},
    {"invalid", "libpq refused one of its values (a port, a mode, a timeout)"},
    {"out of memory", "libpq ran out of memory"},
    {"", "the connection failed"},
};

template <size_t N>
const char* Diagnose(const char* message, const Diagnosis (&table)[N]) {
  const std::string text = message ? message : "";
  for (const Diagnosis& row : table)
    if (text.find(row.libpq) != std::string::npos) return row.words;
  return table[N - 1].words;
}

class PostgresDatabase : public Database {
 public:
  explicit PostgresDatabase(const std::string& conninfo) : pq_(Pq()), connection_(Connect(pq_, conninfo)) {
    try {
      // Notices (CREATE ... IF NOT EXISTS) are not ours to print.
      pq_.PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
      Run("SET client_min_messages TO warning", {});
    } catch (...) {
      pq_.PQfinish(connection_);
      throw;
    }
  }

  ~PostgresDatabase() override { pq_.PQfinish(connection_); }

  // Reads the string with libpq's own parser first, so that what libpq
  // cannot read is told apart from a server that cannot be reached.
  static PGconn* Connect(const Libpq& pq, const std::string& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = pq.PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
      const std::string words = Diagnose(error, kParseDiagnoses);
      if (error != nullptr) pq.PQfreemem(error);
      throw DatabaseError(DatabaseFault::kUnavailable, "is not a PostgreSQL connection string: " + words);
    }
    pq.PQconninfoFree(options);
    PGconn* connection = pq.PQconnectdb(conninfo.c_str());
    if (connection == nullptr) throw DatabaseError(DatabaseFault::kUnavailable, "PostgreSQL: out of memory");
    if (pq.PQstatus(connection) != CONNECTION_OK) {
      const std::string words = Diagnose(pq.PQerrorMessage(connection), kConnectDiagnoses);
      pq.PQfinish(connection);
      throw DatabaseError(DatabaseFault::kUnavailable, "PostgreSQL: " + words);
    }
    return connection;
  }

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
    Result result(pq_.PQexecPrepared(connection_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                 nullptr, nullptr, 0));
    Check(result.get());
    SqlRows rows;
    const int count = pq_.PQntuples(result.get()), columns = pq_.PQnfields(result.get());
    rows.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
      SqlRow row;
      for (int c = 0; c < columns; ++c) {
        if (pq_.PQgetisnull(result.get(), r, c))
          row.emplace_back();
        else
          row.emplace_back(std::string(pq_.PQgetvalue(result.get(), r, c),
                                       static_cast<size_t>(pq_.PQgetlength(result.get(), r, c))));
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
    if (pq_.PQtransactionStatus(connection_) != PQTRANS_IDLE) Result(pq_.PQexec(connection_, "ROLLBACK"));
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
  // The tables' access is the server's to grant.
  void Settle() override {}

 private:
  void Plain(const char* sql) {
    Result result(pq_.PQexec(connection_, sql));
    Check(result.get());
  }

  const std::string& Prepare(const std::string& sql, int params) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    const std::string name = "s" + std::to_string(statements_.size());
    Result result(pq_.PQprepare(connection_, name.c_str(), sql.c_str(), params, nullptr));
    Check(result.get());
    return statements_.emplace(sql, name).first->second;
  }

  void Check(PGresult* result) {
    const ExecStatusType status = result ? pq_.PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    if (result == nullptr || pq_.PQstatus(connection_) != CONNECTION_OK)
      throw DatabaseError(DatabaseFault::kUnavailable, "PostgreSQL: the connection to the server was lost");
    throw DatabaseError(FaultOf(pq_.PQresultErrorField(result, PG_DIAG_SQLSTATE)),
                        "PostgreSQL: " + OneLine(pq_.PQresultErrorMessage(result)));
  }

  const Libpq& pq_;
  PGconn* connection_;
  std::map<std::string, std::string> statements_;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& conninfo) {
  return std::make_unique<PostgresDatabase>(conninfo);
}
