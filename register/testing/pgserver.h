// A real PostgreSQL server for the register's tests, started in a scratch
// folder by pgserver.sh (beside this file; the shell tests use it directly)
// and stopped, its folder removed, when the object goes.
#ifndef TALLYVAR_REGISTER_TESTING_PGSERVER_H_
#define TALLYVAR_REGISTER_TESTING_PGSERVER_H_

#include <string>

class PgServer {
 public:
  // Starts a server; Uri() is "" when it could not start (the reason went to
  // standard error).
  PgServer();
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // The libpq URI of its database "postgres".
  const std::string& Uri() const { return uri_; }
  // A new empty database on it, for one test; its URI.
  std::string NewDatabase();

 private:
  std::string dir_, uri_;
  int databases_ = 0;
};

#endif  // TALLYVAR_REGISTER_TESTING_PGSERVER_H_
