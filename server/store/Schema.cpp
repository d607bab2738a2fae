#include "store/Schema.hpp"

#include "store/ContentKeys.hpp"
#include "store/SqliteDatabase.hpp"

#include <array>
#include <ctime>
#include <fmt/format.h>

namespace zorvane::server {
namespace {

// Append new migrations at the end; never edit one that has shipped.
constexpr std::array migrations = {
    R"sql(
CREATE TABLE players (
    id            INTEGER PRIMARY KEY,
    identity      BLOB    NOT NULL UNIQUE,   -- SHA-256 of the device identifier; no raw copy is kept
    referral_code TEXT    NOT NULL UNIQUE,
    coins         INTEGER NOT NULL CHECK (coins >= 0),
    spin          INTEGER NOT NULL CHECK (spin >= 0),
    lucky_spin    INTEGER NOT NULL CHECK (lucky_spin >= 0),
    scratch       INTEGER NOT NULL CHECK (scratch >= 0),
    daily         INTEGER NOT NULL CHECK (daily >= 0),
    math          INTEGER NOT NULL CHECK (math >= 0),
    watch         INTEGER NOT NULL CHECK (watch >= 0),
    day           TEXT    NOT NULL,
    created_at    INTEGER NOT NULL
);

CREATE TABLE ledger (
    id            INTEGER PRIMARY KEY,
    player_id     INTEGER NOT NULL REFERENCES players(id),
    delta         INTEGER NOT NULL,
    reason        TEXT    NOT NULL,
    balance_after INTEGER NOT NULL,
    created_at    INTEGER NOT NULL
);
-- No index by player: every commit would dirty one of its pages per player
-- synced. The check and the operator's look-ups scan the ledger instead.
CREATE TRIGGER ledger_no_update BEFORE UPDATE ON ledger BEGIN SELECT RAISE(ABORT, 'the ledger is append-only'); END;
CREATE TRIGGER ledger_no_delete BEFORE DELETE ON ledger BEGIN SELECT RAISE(ABORT, 'the ledger is append-only'); END;

CREATE TABLE withdrawals (
    id          INTEGER PRIMARY KEY,
    player_id   INTEGER NOT NULL REFERENCES players(id),
    points      INTEGER NOT NULL CHECK (points > 0),
    method      TEXT    NOT NULL,
    destination TEXT    NOT NULL,
    status      TEXT    NOT NULL CHECK (status IN ('pending', 'paid', 'rejected')),
    day         TEXT    NOT NULL,
    created_at  INTEGER NOT NULL,
    decided_at  INTEGER
);
CREATE INDEX withdrawals_by_player ON withdrawals(player_id, id);
CREATE INDEX withdrawals_by_status ON withdrawals(status, id);

CREATE TABLE referrals (
    player_id   INTEGER PRIMARY KEY REFERENCES players(id),
    referrer_id INTEGER NOT NULL REFERENCES players(id),
    code        TEXT    NOT NULL,
    created_at  INTEGER NOT NULL,
    UNIQUE (player_id, code),
    CHECK (player_id <> referrer_id)
);

CREATE TABLE task_visits (
    player_id  INTEGER NOT NULL REFERENCES players(id),
    task       TEXT    NOT NULL,
    day        TEXT    NOT NULL,
    used       INTEGER NOT NULL,
    last_acoin INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (player_id, task, day)
) WITHOUT ROWID;

CREATE TABLE usage_marks (
    player_id INTEGER NOT NULL REFERENCES players(id),
    day       TEXT    NOT NULL,
    kind      TEXT    NOT NULL CHECK (kind IN ('seen', 'impression')),
    count     INTEGER NOT NULL,
    PRIMARY KEY (player_id, day, kind)
) WITHOUT ROWID;

CREATE TABLE referral_joins (
    id          INTEGER PRIMARY KEY,
    reported_ip TEXT,
    peer_ip     TEXT    NOT NULL,
    created_at  INTEGER NOT NULL
);

CREATE TABLE content (
    key        TEXT PRIMARY KEY,
    value      TEXT    NOT NULL,
    updated_at INTEGER NOT NULL
);
)sql",
    // The fraud controls: what each player gained by coin syncs on its last
    // day of syncing (kept in the player's row, which every sync rewrites
    // anyway), the day of each redemption, and the refusals operators review.
    R"sql(
ALTER TABLE players ADD COLUMN earned_day TEXT NOT NULL DEFAULT '';
ALTER TABLE players ADD COLUMN earned_coins INTEGER NOT NULL DEFAULT 0;

ALTER TABLE referrals ADD COLUMN day TEXT;
CREATE INDEX referrals_by_referrer_day ON referrals(referrer_id, day);

CREATE TABLE player_refusals (
    day       TEXT    NOT NULL,
    player_id INTEGER NOT NULL REFERENCES players(id),
    control   TEXT    NOT NULL,
    count     INTEGER NOT NULL,
    last_at   INTEGER NOT NULL,
    PRIMARY KEY (day, player_id, control)
) WITHOUT ROWID;

CREATE TABLE address_refusals (
    day     TEXT    NOT NULL,
    address TEXT    NOT NULL,
    control TEXT    NOT NULL,
    count   INTEGER NOT NULL,
    last_at INTEGER NOT NULL,
    PRIMARY KEY (day, address, control)
) WITHOUT ROWID;
)sql",
    // The operator console: accounts, login sessions and what each operator did.
    R"sql(
CREATE TABLE operators (
    id            INTEGER PRIMARY KEY,
    name          TEXT    NOT NULL UNIQUE,
    password_hash TEXT    NOT NULL,   -- Argon2id string; the password itself is never kept
    created_at    INTEGER NOT NULL
);

CREATE TABLE operator_sessions (
    token_hash  BLOB    PRIMARY KEY,  -- SHA-256 of the cookie's token; the token is never kept
    operator_id INTEGER NOT NULL REFERENCES operators(id) ON DELETE CASCADE,
    created_at  INTEGER NOT NULL,
    expires_at  INTEGER NOT NULL
) WITHOUT ROWID;

CREATE TABLE operator_actions (
    id         INTEGER PRIMARY KEY,
    operator   TEXT    NOT NULL,      -- the name, kept when the account is removed
    action     TEXT    NOT NULL,
    target     TEXT    NOT NULL,
    detail     TEXT    NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX operator_actions_by_target ON operator_actions(action, target);
)sql",
    // Operator roles; the accounts made before roles keep all they could do.
    R"sql(
ALTER TABLE operators ADD COLUMN role TEXT NOT NULL DEFAULT 'admin' CHECK (role IN ('viewer', 'payer', 'admin'));
)sql",
    // A second factor per operator, and the value a content change replaced.
    R"sql(
ALTER TABLE operators ADD COLUMN totp_secret TEXT;
ALTER TABLE operators ADD COLUMN totp_last_step INTEGER;
ALTER TABLE operator_actions ADD COLUMN previous TEXT;
)sql",
};

void seedContent(SqliteDatabase& db)
{
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (const auto& key : contentKeys()) {
        db.query("INSERT OR IGNORE INTO content(key, value, updated_at) VALUES (?1, ?2, ?3)")
            .bind(1, key.key)
            .bind(2, key.defaultValue)
            .bind(3, now)
            .run();
    }
}

} // namespace

void configureConnection(SqliteDatabase& db)
{
    // For a new database only (an existing one keeps its own). Most writes
    // change one small row here and there; each changed page is written to the
    // log and synced on every commit, so small pages mean fewer bytes to sync
    // per commit: this is what a coin sync waits for.
    db.exec("PRAGMA page_size = 1024");
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = FULL");
    db.exec("PRAGMA foreign_keys = ON");
    // Each job of a group runs in its own savepoint; its undo journal stays in memory.
    db.exec("PRAGMA temp_store = MEMORY");
    // Keep a busy WAL from growing without bound once it has been checkpointed.
    db.exec("PRAGMA journal_size_limit = 16777216");
}

int schemaVersion(SqliteDatabase& db)
{
    auto q = db.query("PRAGMA user_version");
    return q.step() ? static_cast<int>(q.integer(0)) : 0;
}

SchemaState schemaState(SqliteDatabase& db)
{
    try {
        auto tables = db.query("SELECT COUNT(*), COALESCE(SUM(name IN ('players', 'ledger', 'content')), 0) "
                               "FROM sqlite_master WHERE type = 'table'");
        tables.step();
        const auto all = tables.integer(0);
        const auto known = tables.integer(1);
        if (all == 0 && schemaVersion(db) == 0)
            return SchemaState::empty;
        return known == 3 && schemaVersion(db) >= 1 ? SchemaState::ours : SchemaState::foreign;
    } catch (const SqliteError&) {
        return SchemaState::foreign;  // not a database file
    }
}

void requireOurSchema(SchemaState state, bool mayInitialise, const std::string& where)
{
    if (state == SchemaState::foreign)
        throw NotOurDatabase(fmt::format("{} is not a Zorvane database (it holds other data); nothing was changed",
                                         where));
    if (state == SchemaState::empty && !mayInitialise)
        throw NotOurDatabase(fmt::format("{} is an empty database, not yet a Zorvane one; nothing was changed "
                                         "(`zorvane-server admin init` makes it one)",
                                         where));
}

int newestSchemaVersion() { return static_cast<int>(migrations.size()); }

void migrate(SqliteDatabase& db)
{
    for (;;) {
        Transaction transaction(db);
        const int version = schemaVersion(db);
        if (version > newestSchemaVersion())
            throw SqliteError(0, fmt::format("the database has schema version {}, newer than this program's {}",
                                             version, newestSchemaVersion()));
        if (version == newestSchemaVersion()) {
            seedContent(db);
            transaction.commit();
            return;
        }
        db.exec(migrations[static_cast<std::size_t>(version)]);
        db.exec(fmt::format("PRAGMA user_version = {}", version + 1).c_str());
        transaction.commit();
    }
}

} // namespace zorvane::server
