// The service's schema as numbered migrations. Times are epoch milliseconds in BIGINT columns;
// ids, hashes and names are texts, so one statement text serves both backends.
#include "store/database.h"

namespace tessaly::service {
namespace {

const Migration kMigrations[] = {
    {1,
     "CREATE TABLE service_meta ("
     "  key TEXT PRIMARY KEY,"
     "  value TEXT NOT NULL"
     ");"
     "INSERT INTO service_meta (key, value) VALUES ('created_at', strftime('%s', 'now'));",
     "CREATE TABLE service_meta ("
     "  key TEXT PRIMARY KEY,"
     "  value TEXT NOT NULL"
     ");"
     "INSERT INTO service_meta (key, value)"
     "  VALUES ('created_at', EXTRACT(EPOCH FROM now())::bigint::text);"},

    // Accounts. An account exists from registration on; `verified_at` stays NULL until the
    // mailed code comes back. `email` is kept as typed, `email_key` (lower case) is what is unique
    // and looked up.
    //
    // A device is one installation of one account: the client's own device id (`client_id`)
    // keeps it the same row across sign-ins. Tokens are kept only as SHA-256 hashes; a refresh
    // token that was exchanged keeps its row with `rotated_at` set until it would have expired,
    // so presenting it again is recognised as reuse.
    //
    // Codes: one row per mailed code. A registration code carries the password hash of the
    // registration that asked for it, so whoever verifies gets the password chosen with that
    // code, never one a later registration of the same address chose.
    {2,
     "CREATE TABLE users ("
     "  id TEXT PRIMARY KEY,"
     "  email TEXT NOT NULL,"
     "  email_key TEXT NOT NULL UNIQUE,"
     "  username TEXT NOT NULL,"
     "  role TEXT NOT NULL,"
     "  password_hash TEXT NOT NULL,"
     "  verified_at BIGINT,"
     "  created_at BIGINT NOT NULL,"
     "  updated_at BIGINT NOT NULL"
     ");"
     "CREATE TABLE devices ("
     "  id TEXT PRIMARY KEY,"
     "  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,"
     "  client_id TEXT NOT NULL,"
     "  device_name TEXT NOT NULL,"
     "  device_type TEXT NOT NULL,"
     "  created_at BIGINT NOT NULL,"
     "  last_active_at BIGINT NOT NULL,"
     "  revoked_at BIGINT,"
     "  UNIQUE (user_id, client_id)"
     ");"
     "CREATE TABLE auth_tokens ("
     "  token_hash TEXT PRIMARY KEY,"
     "  kind TEXT NOT NULL,"
     "  device_id TEXT NOT NULL REFERENCES devices (id) ON DELETE CASCADE,"
     "  user_id TEXT NOT NULL,"
     "  expires_at BIGINT NOT NULL,"
     "  rotated_at BIGINT,"
     "  created_at BIGINT NOT NULL"
     ");"
     "CREATE INDEX auth_tokens_device ON auth_tokens (device_id, kind, expires_at);"
     "CREATE TABLE email_codes ("
     "  id TEXT PRIMARY KEY,"
     "  email_key TEXT NOT NULL,"
     "  purpose TEXT NOT NULL,"
     "  code_hash TEXT NOT NULL,"
     "  password_hash TEXT,"
     "  attempts INTEGER NOT NULL,"
     "  expires_at BIGINT NOT NULL,"
     "  created_at BIGINT NOT NULL"
     ");"
     "CREATE INDEX email_codes_email ON email_codes (email_key, purpose);"
     "CREATE TABLE captchas ("
     "  id TEXT PRIMARY KEY,"
     "  answer_x INTEGER NOT NULL,"
     "  expires_at BIGINT NOT NULL,"
     "  tried_at BIGINT,"
     "  solved_at BIGINT,"
     "  created_at BIGINT NOT NULL"
     ");"
     "CREATE INDEX captchas_expiry ON captchas (expires_at);"
     "CREATE TABLE rate_limits ("
     "  key TEXT PRIMARY KEY,"
     "  window_start BIGINT NOT NULL,"
     "  count INTEGER NOT NULL"
     ");"
     "CREATE INDEX rate_limits_window ON rate_limits (window_start);"},

    // Synchronised records. A record is stored whole as the JSON text it was uploaded as, keyed by
    // kind and the id its device made, in one scope (an account's personal records or a shared
    // workspace, sync/access.h). `change_seq` is the change clock's value of the transaction that
    // wrote the version; a pull returns the rows of its scopes stamped after its cursor.
    //
    // `sync_history` keeps every version before it was replaced or deleted; `sync_clock` is the
    // one-row change clock (sync/change_log.h), set to the service's time at its first start.
    {3,
     "CREATE TABLE sync_records ("
     "  kind TEXT NOT NULL,"
     "  id TEXT NOT NULL,"
     "  scope TEXT NOT NULL,"
     "  updated_at BIGINT NOT NULL,"
     "  change_seq BIGINT NOT NULL,"
     "  body TEXT NOT NULL,"
     "  PRIMARY KEY (kind, id)"
     ");"
     "CREATE INDEX sync_records_scope_seq ON sync_records (scope, change_seq);"
     "CREATE TABLE sync_history ("
     "  id TEXT PRIMARY KEY,"
     "  scope TEXT NOT NULL,"
     "  kind TEXT NOT NULL,"
     "  record_id TEXT NOT NULL,"
     "  action TEXT NOT NULL,"
     "  snapshot TEXT NOT NULL,"
     "  changed_by TEXT NOT NULL,"
     "  created_at BIGINT NOT NULL,"
     "  seq BIGINT NOT NULL"
     ");"
     "CREATE INDEX sync_history_scope ON sync_history (scope, created_at);"
     "CREATE INDEX sync_history_record ON sync_history (kind, record_id, created_at);"
     "CREATE TABLE sync_clock ("
     "  id INTEGER PRIMARY KEY,"
     "  value BIGINT NOT NULL"
     ");"
     "INSERT INTO sync_clock (id, value) VALUES (1, 0);"},

    // Timetable configuration (modules/class_config.h): one row per account, going with the
    // account. `periods` is the JSON text of the period list; `updated_at` is the version a save
    // must name to replace it.
    {4,
     "CREATE TABLE class_configs ("
     "  user_id TEXT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,"
     "  id TEXT NOT NULL,"
     "  term_start TEXT NOT NULL,"
     "  term_weeks INTEGER NOT NULL,"
     "  periods TEXT NOT NULL,"
     "  updated_at BIGINT NOT NULL"
     ");"},
};

}  // namespace

std::span<const Migration> serviceMigrations() {
  return kMigrations;
}

}  // namespace tessaly::service
