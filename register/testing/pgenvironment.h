// One PostgreSQL server for a whole test program, started before its first
// test and stopped after its last (a gtest environment), and fresh
// registers' locations on either engine. Linking this in registers the
// environment; each test program that tests both engines uses it.
#ifndef TALLYVAR_REGISTER_TESTING_PGENVIRONMENT_H_
#define TALLYVAR_REGISTER_TESTING_PGENVIRONMENT_H_

#include <string>

#include "register/database.h"
#include "register/testing/pgserver.h"

// The program's server; null outside the tests' run, and its Uri() is ""
// when it could not start.
PgServer* TestPgServer();

// A new location for a register: an SQLite file in the test's scratch
// folder (named after prefix) that does not exist yet, or a new empty
// database on the program's server ("" when there is no server).
std::string NewRegisterLocation(Engine engine, const std::string& prefix);

// "Sqlite" or "Postgres": the name of a test instantiated per engine.
std::string EngineTestName(Engine engine);

#endif  // TALLYVAR_REGISTER_TESTING_PGENVIRONMENT_H_
