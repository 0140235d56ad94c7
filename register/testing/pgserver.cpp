#include "register/testing/pgserver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "register/database.h"


#ifndef TALLYVAR_PGSERVER_SCRIPT
#define TALLYVAR_PGSERVER_SCRIPT "register/testing/pgserver.sh"
#endif

PgServer::PgServer() {
  FILE* pipe = popen(TALLYVAR_PGSERVER_SCRIPT " start", "r");
  if (pipe == nullptr) return;
  std::string output;
  char buffer[512];
  // To the end, through signals (a fuzzer's timer interrupts a read).
  for (;;) {
    const size_t n = fread(buffer, 1, sizeof buffer, pipe);
    output.append(buffer, n);
    if (n != 0) continue;
    if (!ferror(pipe) || errno != EINTR) break;
    clearerr(pipe);
  }
  if (pclose(pipe) != 0) return;
  const size_t line = output.find('\n');
  if (line == std::string::npos) return;
  dir_ = output.substr(0, line);
  uri_ = output.substr(line + 1);
  while (!uri_.empty() && uri_.back() == '\n') uri_.pop_back();
}

PgServer::~PgServer() {
  if (dir_.empty()) return;
  const std::string command = std::string(TALLYVAR_PGSERVER_SCRIPT " stop '") + dir_ + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "pgserver: %s did not stop\n", dir_.c_str());
}

std::string PgServer::NewDatabase() {
  const std::string name = "test" + std::to_string(++databases_);
  std::unique_ptr<Database> db = OpenPostgres(uri_);
  db->Run("CREATE DATABASE " + name);  // a name of our own making
  const size_t slash = uri_.find("/postgres?");
  return uri_.substr(0, slash) + "/" + name + uri_.substr(slash + 9);
}
