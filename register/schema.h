// The register's schema and its versions (docs/register.md describes the
// tables). A register records its version in register_schema; opening one
// brings an older register forward in one transaction, and refuses a newer
// one untouched.
#ifndef TALLYVAR_REGISTER_SCHEMA_H_
#define TALLYVAR_REGISTER_SCHEMA_H_

#include "register/database.h"

// The version this build writes and reads.
constexpr int kRegisterSchemaVersion = 5;

// Why a database cannot serve as a register.
class RegisterUnusable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes db a register of the current version: creates the tables in an
// empty database (with a new random key for the product-key digests), or
// applies the later versions' steps to an older register, all in one
// transaction. Throws RegisterUnusable for a database that holds other
// tables, a register of a newer version or a version it cannot read, and
// DatabaseError for the engine's faults.
void PrepareSchema(Database& db);

// For the migration tests: creates the tables of `version` (1 to
// kRegisterSchemaVersion) in an empty database, as that version made them.
void CreateSchemaAt(Database& db, int version);

// The version a register records, or 0 for a database without the table.
int SchemaVersion(Database& db);

// Throws the refusal of a register of a version newer than this build's.
[[noreturn]] void RefuseNewerRegister(int version);

#endif  // TALLYVAR_REGISTER_SCHEMA_H_
