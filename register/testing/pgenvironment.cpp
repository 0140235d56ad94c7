#include "register/testing/pgenvironment.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

PgServer* server = nullptr;

class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { server = new PgServer(); }
  void TearDown() override {
    delete server;
    server = nullptr;
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

PgServer* TestPgServer() { return server; }

std::string NewRegisterLocation(Engine engine, const std::string& prefix) {
  static int n = 0;
  if (engine == Engine::kSqlite)
    return ::testing::TempDir() + prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++n) + ".sqlite";
  if (server == nullptr || server->Uri().empty()) return std::string();
  return server->NewDatabase();
}

std::string EngineTestName(Engine engine) { return engine == Engine::kSqlite ? "Sqlite" : "Postgres"; }
