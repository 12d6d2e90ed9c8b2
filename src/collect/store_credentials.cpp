// The store's credentials (reporter tokens, viewers and enrollment keys, by the SHA-256 of their token)
// and the viewers' sessions (by the SHA-256 of their cookie), kept in the database so that several
// collectors behind one load balancer share them.
#include "collect/store.h"

namespace {

// The three tables have the same columns; the SQL is chosen from these fixed texts, never from input.
struct credentialSql {
  const char* add;
  const char* remove;
  const char* list;
  const char* byHash;
};

const credentialSql& sqlFor(credentialKind kind) {
  static const credentialSql reporters = {
      "INSERT INTO reporter_tokens (name, token_hash, created) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING RETURNING id",
      "DELETE FROM reporter_tokens WHERE name = $1 RETURNING id",
      // The enrolled tokens are one per installation: thousands, listed as counts under their keys.
      "SELECT id, name, created FROM reporter_tokens WHERE enroll_key_id IS NULL ORDER BY name",
      "SELECT id, name, created, 0, CASE WHEN enroll_key_id IS NULL THEN 0 ELSE 1 END FROM reporter_tokens "
      "WHERE token_hash = $1",
  };
  static const credentialSql viewers = {
      "INSERT INTO viewers (name, token_hash, created) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING RETURNING id",
      "DELETE FROM viewers WHERE name = $1 RETURNING id",
      "SELECT id, name, created FROM viewers ORDER BY name",
      "SELECT id, name, created FROM viewers WHERE token_hash = $1",
  };
  static const credentialSql enrollKeys = {
      "INSERT INTO enroll_keys (name, token_hash, created) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING RETURNING id",
      "DELETE FROM enroll_keys WHERE name = $1 RETURNING id",
      "SELECT k.id, k.name, k.created, (SELECT COUNT(*) FROM reporter_tokens t WHERE t.enroll_key_id = k.id) "
      "FROM enroll_keys k ORDER BY k.name",
      "SELECT id, name, created FROM enroll_keys WHERE token_hash = $1",
  };
  switch (kind) {
    case credentialKind::reporter:
      return reporters;
    case credentialKind::viewer:
      return viewers;
    case credentialKind::enrollKey:
      break;
  }
  return enrollKeys;
}

credential credentialOf(const sqlRow& row) {
  return {sqlInt(row[0]), sqlText(row[1]), sqlInt(row[2]), row.size() > 3 ? sqlInt(row[3]) : 0,
          row.size() > 4 && sqlInt(row[4]) != 0};
}

}  // namespace

std::string reportStore::addCredential(credentialKind kind, const std::string& name, const std::string& tokenHash,
                                       int64_t now) {
  std::string error;
  auto db = session(error);
  if (!db) return error;
  const sqlResult r = db.run(sqlFor(kind).add, {name, tokenHash, now});
  if (!r.error.empty()) return r.error;
  return r.rows.empty() ? "the name " + name + " is taken" : std::string();
}

std::string reportStore::removeCredential(credentialKind kind, const std::string& name) {
  std::string error;
  auto db = session(error);
  if (!db) return error;
  const sqlResult r = db.run(sqlFor(kind).remove, {name});
  if (!r.error.empty()) return r.error;
  if (r.rows.empty()) return "there is none named " + name;
  if (kind == credentialKind::viewer) {
    // Whoever was signed in with it is signed out.
    const sqlResult s = db.run("DELETE FROM sessions WHERE viewer_id = $1", {sqlInt(r.rows[0][0])});
    return s.error;
  }
  return {};
}

dbResult<std::vector<credential>> reportStore::credentials(credentialKind kind) {
  dbResult<std::vector<credential>> out;
  auto db = session(out.error);
  if (!db) return out;
  const sqlResult r = db.run(sqlFor(kind).list);
  out.error = r.error;
  for (const auto& row : r.rows) out.value.push_back(credentialOf(row));
  return out;
}

dbResult<std::vector<credential>> reportStore::enrolledTokens() {
  dbResult<std::vector<credential>> out;
  auto db = session(out.error);
  if (!db) return out;
  const sqlResult r =
      db.run("SELECT id, name, created, 0, 1 FROM reporter_tokens WHERE enroll_key_id IS NOT NULL ORDER BY name");
  out.error = r.error;
  for (const auto& row : r.rows) out.value.push_back(credentialOf(row));
  return out;
}

dbResult<int64_t> reportStore::removeEnrolledTokens(const std::string& keyName) {
  dbResult<int64_t> out;
  auto db = session(out.error);
  if (!db) return out;
  // By the name's "KEY:", which holds for a key removed before as for the present one (a key's name has
  // no colon, so no other key's tokens begin so).
  const std::string prefix = keyName + ":";
  const sqlResult r = db.run(
      "DELETE FROM reporter_tokens WHERE enroll_key_id IS NOT NULL "
      "AND substr(name, 1, length(CAST($1 AS TEXT))) = CAST($1 AS TEXT) RETURNING id",
      {prefix});
  out.error = r.error;
  out.value = static_cast<int64_t>(r.rows.size());
  return out;
}

dbResult<int64_t> reportStore::addEnrolledToken(const credential& key, const std::string& tokenHash, int64_t now) {
  dbResult<int64_t> out;
  auto db = session(out.error);
  if (!db) return out;
  // A name no hand-made token can have (those hold no colon), unique with the hash's beginning.
  const std::string name = key.name + ":" + tokenHash.substr(0, 16);
  const sqlResult r = db.run(
      "INSERT INTO reporter_tokens (name, token_hash, created, enroll_key_id) VALUES ($1, $2, $3, $4) RETURNING id",
      {name, tokenHash, now, key.id});
  out.error = r.error;
  if (r.error.empty() && r.rows.empty()) out.error = "the new token was not stored";
  if (out.error.empty()) out.value = sqlInt(r.rows[0][0]);
  return out;
}

dbResult<std::optional<credential>> reportStore::credentialByHash(credentialKind kind, const std::string& tokenHash,
                                                                  const std::string& name) {
  dbResult<std::optional<credential>> out;
  auto db = session(out.error);
  if (!db) return out;
  const sqlResult r = db.run(sqlFor(kind).byHash, {tokenHash});
  out.error = r.error;
  if (!r.rows.empty()) {
    credential c = credentialOf(r.rows[0]);
    if (name.empty() || c.name == name) out.value = std::move(c);
  }
  return out;
}

std::string reportStore::addSession(const std::string& idHash, int64_t viewerId, int64_t expires, int64_t now) {
  std::string error;
  auto db = session(error);
  if (!db) return error;
  // Sessions that ran out go when a new one comes, so the table never outgrows its use.
  if (auto r = db.run("DELETE FROM sessions WHERE expires <= $1", {now}); !r.error.empty()) return r.error;
  return db.run("INSERT INTO sessions (id_hash, viewer_id, expires) VALUES ($1, $2, $3)", {idHash, viewerId, expires})
      .error;
}

dbResult<std::optional<credential>> reportStore::sessionViewer(const std::string& idHash, int64_t now) {
  dbResult<std::optional<credential>> out;
  auto db = session(out.error);
  if (!db) return out;
  const sqlResult r = db.run(
      "SELECT v.id, v.name, v.created FROM sessions s JOIN viewers v ON v.id = s.viewer_id "
      "WHERE s.id_hash = $1 AND s.expires > $2",
      {idHash, now});
  out.error = r.error;
  if (!r.rows.empty()) out.value = credentialOf(r.rows[0]);
  return out;
}

std::string reportStore::dropSession(const std::string& idHash) {
  std::string error;
  auto db = session(error);
  if (!db) return error;
  return db.run("DELETE FROM sessions WHERE id_hash = $1", {idHash}).error;
}
