/*
 * Holds the SQL that builds the database, as one ordered list for each backend. A step's position
 * gives its schema version: the entry at index 0 is version 1. The PostgreSQL backend compares the
 * list's length with the version recorded in the database, runs the steps beyond it in order, and
 * refuses a database that is ahead of the list. Both lists describe the same tables and differ
 * only in column types.
 */
#include "migrations.h"

namespace chibiserver {

// SQLite's INTEGER holds 64 bits, so it serves for times as well as counters. A null unlocked_at
// marks an achievement not yet unlocked, and savedgames.version names the current row among those
// in savedgame_versions.
const std::vector<const char*>& sqliteMigrations() {
    static const std::vector<const char*> steps = {
        // 1: accounts, their device credentials, sessions, saved games with
        // their kept versions, achievements, transfer codes.
        R"(
CREATE TABLE accounts(id TEXT PRIMARY KEY, created INTEGER NOT NULL);
CREATE TABLE credentials(account_id TEXT NOT NULL REFERENCES accounts(id), id TEXT NOT NULL,
  secret_hash TEXT NOT NULL, created INTEGER NOT NULL, PRIMARY KEY(account_id, id));
CREATE TABLE sessions(token_hash TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
  expires INTEGER NOT NULL);
CREATE INDEX sessions_expires ON sessions(expires);
CREATE TABLE savedgames(account_id TEXT NOT NULL REFERENCES accounts(id), name TEXT NOT NULL,
  version INTEGER NOT NULL, PRIMARY KEY(account_id, name));
CREATE TABLE savedgame_versions(account_id TEXT NOT NULL, name TEXT NOT NULL, version INTEGER NOT NULL,
  data BLOB NOT NULL, description TEXT NOT NULL, played_ms INTEGER NOT NULL, modified INTEGER NOT NULL,
  PRIMARY KEY(account_id, name, version));
CREATE TABLE achievements(account_id TEXT NOT NULL REFERENCES accounts(id), id TEXT NOT NULL,
  progress REAL NOT NULL, unlocked_at INTEGER, PRIMARY KEY(account_id, id));
CREATE TABLE transfers(code_hash TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
  password_hash TEXT NOT NULL, expires INTEGER NOT NULL, failures INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0);
)",
    };
    return steps;
}

// PostgreSQL's INTEGER has only 32 bits, up to 2147483647, while today's epoch milliseconds have
// 13 digits; times and versions are therefore BIGINT. The failure count and the used flag stay
// small and keep INTEGER.
const std::vector<const char*>& postgresMigrations() {
    static const std::vector<const char*> steps = {
        R"(
CREATE TABLE accounts(id TEXT PRIMARY KEY, created BIGINT NOT NULL);
CREATE TABLE credentials(account_id TEXT NOT NULL REFERENCES accounts(id), id TEXT NOT NULL,
  secret_hash TEXT NOT NULL, created BIGINT NOT NULL, PRIMARY KEY(account_id, id));
CREATE TABLE sessions(token_hash TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
  expires BIGINT NOT NULL);
CREATE INDEX sessions_expires ON sessions(expires);
CREATE TABLE savedgames(account_id TEXT NOT NULL REFERENCES accounts(id), name TEXT NOT NULL,
  version BIGINT NOT NULL, PRIMARY KEY(account_id, name));
CREATE TABLE savedgame_versions(account_id TEXT NOT NULL, name TEXT NOT NULL, version BIGINT NOT NULL,
  data BYTEA NOT NULL, description TEXT NOT NULL, played_ms BIGINT NOT NULL, modified BIGINT NOT NULL,
  PRIMARY KEY(account_id, name, version));
CREATE TABLE achievements(account_id TEXT NOT NULL REFERENCES accounts(id), id TEXT NOT NULL,
  progress DOUBLE PRECISION NOT NULL, unlocked_at BIGINT, PRIMARY KEY(account_id, id));
CREATE TABLE transfers(code_hash TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
  password_hash TEXT NOT NULL, expires BIGINT NOT NULL, failures INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0);
)",
    };
    return steps;
}

}  // namespace chibiserver
