#pragma once

#include "store/SchemaState.hpp"

namespace zorvane::server {

class SqliteDatabase;

// Connection settings every server connection uses (WAL, full fsync at commit).
void configureConnection(SqliteDatabase& db);

// Brings the schema up to the newest version, one migration per transaction.
// Safe to call while another process has the database open.
void migrate(SqliteDatabase& db);

int schemaVersion(SqliteDatabase& db);
// Reads only: safe on a file of another program's.
SchemaState schemaState(SqliteDatabase& db);
int newestSchemaVersion();

} // namespace zorvane::server
