#pragma once

namespace zorvane::server {

class SqliteDatabase;

// Connection settings every server connection uses (WAL, full fsync at commit).
void configureConnection(SqliteDatabase& db);

// Brings the schema up to the newest version, one migration per transaction.
// Safe to call while another process has the database open.
void migrate(SqliteDatabase& db);

int schemaVersion(SqliteDatabase& db);
int newestSchemaVersion();

} // namespace zorvane::server
