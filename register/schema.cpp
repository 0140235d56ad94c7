#include "register/schema.h"

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "licence/cryptoprimitives.h"
#include "licence/hex.h"
#include "register/storedtext.h"

using namespace tallyvar::licence;

namespace {

// The register's key for the product-key digests: 32 random bytes.
constexpr size_t kDigestKeyBytes = 32;

// Each version's steps, in order. "@ID@" stands for the engine's spelling of
// a generated whole-number key; nothing else differs between the engines.
const std::vector<std::vector<const char*>>& Steps() {
  static const std::vector<std::vector<const char*>> steps = {
      // Version 1: the tables.
      {
          "CREATE TABLE register_schema (version INTEGER NOT NULL)",
          "CREATE TABLE register_secret (digest_key TEXT NOT NULL)",
          "CREATE TABLE machines ("
          " id @ID@,"
          " customer TEXT NOT NULL,"
          " hostname TEXT,"
          " productkey_digest TEXT,"
          " productkey_tail TEXT,"
          " macaddress TEXT,"
          " first_seen BIGINT NOT NULL,"
          " last_seen BIGINT NOT NULL,"
          " retired BIGINT)",
          "CREATE TABLE requests ("
          " id @ID@,"
          " fpguid TEXT UNIQUE,"
          " fpdate TEXT,"
          " received BIGINT NOT NULL,"
          " machine_id BIGINT REFERENCES machines (id),"
          " outcome TEXT NOT NULL,"
          " customer TEXT NOT NULL,"
          " product TEXT NOT NULL,"
          " note TEXT NOT NULL,"
          " hostname TEXT,"
          " productkey_digest TEXT,"
          " productkey_tail TEXT,"
          " macaddress TEXT)",
          "CREATE TABLE request_facts ("
          " request_id BIGINT NOT NULL REFERENCES requests (id),"
          " position INTEGER NOT NULL,"
          " name TEXT NOT NULL,"
          " value TEXT NOT NULL,"
          " PRIMARY KEY (request_id, position))",
          "CREATE TABLE seats ("
          " customer TEXT NOT NULL,"
          " product TEXT NOT NULL,"
          " machines INTEGER NOT NULL,"
          " max_transfers INTEGER,"
          " transfers INTEGER NOT NULL,"
          " PRIMARY KEY (customer, product))",
          "CREATE TABLE licences ("
          " id @ID@,"
          " serial TEXT NOT NULL UNIQUE,"
          " customer TEXT NOT NULL,"
          " product TEXT NOT NULL,"
          " machine_id BIGINT NOT NULL REFERENCES machines (id),"
          " request_id BIGINT REFERENCES requests (id),"
          " key_id TEXT,"
          " issued BIGINT NOT NULL,"
          " seat TEXT NOT NULL,"
          " terms TEXT NOT NULL,"
          " revoked BIGINT)",
      },
      // Version 2: every identity fact indexed, so that the candidates of a
      // request come from equalities and cost log n; the joins' keys.
      {
          "CREATE INDEX machines_hostname ON machines (hostname)",
          "CREATE INDEX machines_productkey ON machines (productkey_digest)",
          "CREATE INDEX machines_macaddress ON machines (macaddress)",
          "CREATE INDEX requests_machine ON requests (machine_id)",
          "CREATE INDEX request_facts_request ON request_facts (request_id)",
          "CREATE INDEX licences_machine ON licences (machine_id)",
          "CREATE INDEX licences_seat ON licences (customer, product)",
      },
      // Version 3: facts are byte strings, kept in their stored form
      // (register/storedtext.h), and indexed by digest, so that no value's
      // bytes or length can break an engine's text or index. A host.fpguid
      // no longer names one request: a sender chooses it, so it may repeat
      // with other facts (version 2's unique column is left empty, since
      // SQLite drops no unique column). Each request keeps a digest of all
      // its facts, which tells the same request sent again. MigrateTo3 then
      // rewrites the rows of an older register.
      {
          "ALTER TABLE requests RENAME COLUMN fpguid TO fpguid_v2",
          "ALTER TABLE requests ADD COLUMN fpguid TEXT",
          "ALTER TABLE requests ADD COLUMN fpguid_digest TEXT",
          "ALTER TABLE requests ADD COLUMN facts_digest TEXT",
          "ALTER TABLE machines ADD COLUMN hostname_digest TEXT",
          "ALTER TABLE machines ADD COLUMN macaddress_digest TEXT",
          "DROP INDEX machines_hostname",
          "DROP INDEX machines_macaddress",
          "CREATE INDEX machines_hostname_digest ON machines (hostname_digest)",
          "CREATE INDEX machines_macaddress_digest ON machines (macaddress_digest)",
          "CREATE INDEX requests_fpguid ON requests (fpguid_digest, facts_digest)",
      },
      // Version 4: entitlements, what a customer bought, and which licence
      // each activation made. A code is kept only as its digest.
      {
          "CREATE TABLE entitlements ("
          " id @ID@,"
          " customer TEXT NOT NULL,"
          " product TEXT NOT NULL,"
          " machines INTEGER NOT NULL,"
          " days INTEGER,"
          " expires BIGINT,"
          " features TEXT NOT NULL,"
          " tolerate INTEGER NOT NULL,"
          " max_transfers INTEGER,"
          " code_digest TEXT NOT NULL UNIQUE,"
          " code_tail TEXT NOT NULL,"
          " created BIGINT NOT NULL,"
          " revoked BIGINT,"
          " activations BIGINT NOT NULL)",
          "CREATE TABLE entitlement_licences ("
          " licence_id BIGINT NOT NULL PRIMARY KEY REFERENCES licences (id),"
          " entitlement_id BIGINT NOT NULL REFERENCES entitlements (id))",
          "CREATE INDEX entitlement_licences_entitlement ON entitlement_licences (entitlement_id)",
          "CREATE INDEX entitlements_customer ON entitlements (customer)",
      },
      // Version 5: the staff at the desk. Their tokens and sessions, kept as
      // digests; the audit of what they did; the seat moves each entitlement
      // has counted. The machine search's indexes: each field it takes leads
      // one, with the id after it, so that a page, newest first from its
      // cursor, is read in order from one index (the host name and MAC by
      // their digests, the product key's tail in upper case, a serial
      // through licences' own unique index).
      {
          "CREATE TABLE staff_tokens ("
          " id @ID@,"
          " name TEXT NOT NULL,"
          " role TEXT NOT NULL,"
          " token_digest TEXT NOT NULL UNIQUE,"
          " created BIGINT NOT NULL,"
          " last_used BIGINT,"
          " revoked BIGINT)",
          "CREATE UNIQUE INDEX staff_tokens_name ON staff_tokens (name) WHERE revoked IS NULL",
          "CREATE TABLE staff_sessions ("
          " id @ID@,"
          " session_digest TEXT NOT NULL UNIQUE,"
          " token_id BIGINT NOT NULL REFERENCES staff_tokens (id),"
          " started BIGINT NOT NULL,"
          " last_used BIGINT NOT NULL,"
          " ended BIGINT)",
          "CREATE INDEX staff_sessions_token ON staff_sessions (token_id)",
          "CREATE TABLE staff_audit ("
          " id @ID@,"
          " time BIGINT NOT NULL,"
          " actor TEXT NOT NULL,"
          " action TEXT NOT NULL,"
          " machine_id BIGINT,"
          " serial TEXT,"
          " entitlement_id BIGINT,"
          " detail TEXT NOT NULL)",
          "CREATE INDEX staff_audit_machine ON staff_audit (machine_id, id)",
          "CREATE INDEX staff_audit_time ON staff_audit (time)",
          "ALTER TABLE entitlements ADD COLUMN transfers INTEGER NOT NULL DEFAULT 0",
          "DROP INDEX machines_hostname_digest",
          "DROP INDEX machines_macaddress_digest",
          "CREATE INDEX machines_hostname_search ON machines (hostname_digest, id)",
          "CREATE INDEX machines_macaddress_search ON machines (macaddress_digest, id)",
          "CREATE INDEX machines_customer_search ON machines (customer, id)",
          "CREATE INDEX machines_keytail_search ON machines (upper(productkey_tail), id)",
          "CREATE INDEX licences_issued ON licences (issued)",
      },
  };
  return steps;
}

std::string ForEngine(const char* sql, Engine engine) {
  std::string text = sql;
  const size_t at = text.find("@ID@");
  if (at != std::string::npos)
    text.replace(at, 4, engine == Engine::kSqlite ? "INTEGER PRIMARY KEY"
                                                  : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
  return text;
}

std::optional<std::string> Stored(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  return StoredText(*raw);
}
SqlValue Value(const std::optional<std::string>& text) { return SqlValue::OrNull(text ? &*text : nullptr); }

int64_t Whole(const std::optional<std::string>& text) {
  return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}

// Requests rewritten a slice at a time, with their facts.
const int kRequestsPerSlice = 5000;

// Brings the rows of a version 1 or 2 register, whose texts were kept as
// they came, to version 3: every outside text in its stored form, the
// digests that the indexes use, the facts' digest of every request.
void MigrateTo3(Database& db) {
  for (const SqlRow& row : db.Run("SELECT id, customer, hostname, productkey_tail, macaddress FROM machines")) {
    db.Run(
        "UPDATE machines SET customer = $2, hostname = $3, productkey_tail = $4, macaddress = $5,"
        " hostname_digest = $6, macaddress_digest = $7 WHERE id = $1",
        {Whole(row[0]), StoredText(row[1].value_or("")), Value(Stored(row[2])), Value(Stored(row[3])),
         Value(Stored(row[4])), row[2] ? SqlValue(TextDigest(*row[2])) : SqlValue(),
         row[4] ? SqlValue(TextDigest(*row[4])) : SqlValue()});
  }
  // Slices by key: the ids need not be dense.
  for (int64_t after = std::numeric_limits<int64_t>::min();;) {
    const SqlRows requests = db.Run(
        "SELECT id, fpguid_v2, fpdate, customer, product, note, hostname, productkey_tail, macaddress,"
        " productkey_digest FROM requests WHERE id > $1 ORDER BY id LIMIT $2",
        {after, kRequestsPerSlice});
    if (requests.empty()) break;
    const int64_t last = Whole(requests.back()[0]);
    const SqlRows facts = db.Run(
        "SELECT request_id, position, name, value FROM request_facts WHERE request_id > $1 AND request_id <= $2"
        " ORDER BY request_id, position",
        {after, last});
    after = last;
    size_t f = 0;
    for (const SqlRow& row : requests) {
      std::vector<StoredFact> own;
      const int64_t id = Whole(row[0]);
      while (f < facts.size() && Whole(facts[f][0]) < id) ++f;
      for (; f < facts.size() && Whole(facts[f][0]) == id; ++f) {
        const int position = static_cast<int>(Whole(facts[f][1]));
        const std::string rawName = facts[f][2].value_or(""), rawValue = facts[f][3].value_or("");
        own.push_back({position, rawName, rawValue});
        const std::string name = StoredText(rawName), value = StoredText(rawValue);
        if (name != rawName || value != rawValue)
          db.Run("UPDATE request_facts SET name = $3, value = $4 WHERE request_id = $1 AND position = $2",
                 {id, position, name, value});
      }
      db.Run(
          "UPDATE requests SET fpguid = $2, fpguid_v2 = NULL, fpguid_digest = $3, facts_digest = $4,"
          " fpdate = $5, customer = $6, product = $7, note = $8, hostname = $9, productkey_tail = $10,"
          " macaddress = $11 WHERE id = $1",
          {id, Value(Stored(row[1])), Value(RequestIdDigest(row[1] ? &*row[1] : nullptr)),
           FactsDigest(own, row[9]), Value(Stored(row[2])), StoredText(row[3].value_or("")),
           StoredText(row[4].value_or("")), StoredText(row[5].value_or("")), Value(Stored(row[6])),
           Value(Stored(row[7])), Value(Stored(row[8]))});
    }
  }
  for (const SqlRow& row : db.Run("SELECT customer, product FROM seats")) {
    const std::string rawCustomer = row[0].value_or(""), rawProduct = row[1].value_or("");
    const std::string customer = StoredText(rawCustomer), product = StoredText(rawProduct);
    if (customer != rawCustomer || product != rawProduct)
      db.Run("UPDATE seats SET customer = $3, product = $4 WHERE customer = $1 AND product = $2",
             {rawCustomer, rawProduct, customer, product});
  }
  for (const SqlRow& row : db.Run("SELECT id, customer, product FROM licences")) {
    const std::string rawCustomer = row[1].value_or(""), rawProduct = row[2].value_or("");
    const std::string customer = StoredText(rawCustomer), product = StoredText(rawProduct);
    if (customer != rawCustomer || product != rawProduct)
      db.Run("UPDATE licences SET customer = $2, product = $3 WHERE id = $1", {Whole(row[0]), customer, product});
  }
}

// Applies the steps of versions from+1 to `to` and records `to`; inside the
// caller's transaction.
void Apply(Database& db, int from, int to) {
  for (int version = from + 1; version <= to; ++version) {
    for (const char* sql : Steps()[static_cast<size_t>(version - 1)]) db.Run(ForEngine(sql, db.Kind()));
    if (version == 3 && from > 0) MigrateTo3(db);
  }
  if (from == 0) {
    uint8_t key[kDigestKeyBytes];
    if (!crypto::RandomBytes(key, sizeof key)) throw RegisterUnusable("the random generator failed");
    db.Run("INSERT INTO register_secret (digest_key) VALUES ($1)", {ToHex(key, sizeof key)});
    db.Run("INSERT INTO register_schema (version) VALUES ($1)", {to});
  } else {
    db.Run("UPDATE register_schema SET version = $1", {to});
  }
}

}  // namespace

int SchemaVersion(Database& db) {
  if (!db.HasTable("register_schema")) return 0;
  const SqlRows rows = db.Run("SELECT version FROM register_schema");
  if (rows.size() != 1 || !rows[0][0]) throw RegisterUnusable("is a register without its version");
  const std::string& text = *rows[0][0];
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw RegisterUnusable("is a register without its version");
  return std::stoi(text);
}

void RefuseNewerRegister(int version) {
  throw RegisterUnusable("was made by a newer tallyvar (register version " + std::to_string(version) +
                         "; this one reads up to " + std::to_string(kRegisterSchemaVersion) +
                         "); nothing was changed");
}

void PrepareSchema(Database& db) {
  // Looked at first outside a write transaction, so that readers of a
  // current register never queue for the write lock.
  if (db.HasTable("register_schema") && SchemaVersion(db) == kRegisterSchemaVersion) return;
  db.Begin(true);
  try {
    const int version = SchemaVersion(db);
    if (version == 0 && !db.Empty())
      throw RegisterUnusable("is a database, but not a register (it holds other tables)");
    if (version > kRegisterSchemaVersion) RefuseNewerRegister(version);
    if (version < kRegisterSchemaVersion) Apply(db, version, kRegisterSchemaVersion);
    db.Commit();
  } catch (...) {
    db.Rollback();
    throw;
  }
}

void CreateSchemaAt(Database& db, int version) {
  db.Begin(true);
  try {
    Apply(db, 0, version);
    db.Commit();
  } catch (...) {
    db.Rollback();
    throw;
  }
}
