/*
 * Wraps the SQLite C interface so that failures arrive as SqliteError exceptions and handles are
 * released by destructors. A connection compiles a statement at its first use, keeps it by its
 * text until the connection is destroyed, and lends it out as a Query, which is bound from 1,
 * stepped, read from column 0 and reset when it goes out of scope. Because uses of one text share
 * one statement, a second Query for the same text must not begin while the first is in use.
 * Declare transaction objects before the queries they cover, so that the queries end first.
 */
#include "store/SqliteDatabase.hpp"

#include "store/GatheringVfs.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

namespace zorvane::server {
namespace {

[[noreturn]] void raise(sqlite3* db, int code, std::string_view context)
{
    throw SqliteError(code, fmt::format("{}: {}", context, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
}

// Before the first connection: SQLite's allocation statistics take a global
// lock on every allocation of every connection, and nothing here reads them.
// (Too late once SQLite has started; then it keeps counting, which is harmless.)
void configureLibrary()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

} // namespace

// Extended result codes keep the primary code in the low byte: a unique violation is 2067, and
// 2067 & 0xff gives 19, SQLITE_CONSTRAINT.
bool SqliteError::isConstraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

Query::~Query()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

Query& Query::bind(int index, std::int64_t value)
{
    if (const int rc = sqlite3_bind_int64(statement_, index, value); rc != SQLITE_OK)
        raise(sqlite3_db_handle(statement_), rc, "bind");
    return *this;
}

Query& Query::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
    // away before step().
    const int rc = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        raise(sqlite3_db_handle(statement_), rc, "bind");
    return *this;
}

Query& Query::bindBlob(int index, std::span<const std::uint8_t> bytes)
{
    const int rc = sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        raise(sqlite3_db_handle(statement_), rc, "bind");
    return *this;
}

Query& Query::bindNull(int index)
{
    if (const int rc = sqlite3_bind_null(statement_, index); rc != SQLITE_OK)
        raise(sqlite3_db_handle(statement_), rc, "bind");
    return *this;
}

bool Query::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    raise(sqlite3_db_handle(statement_), rc, "step");
}

void Query::run()
{
    while (step()) {
    }
}

std::int64_t Query::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Query::text(int column) const
{
    // The text is asked for before its size, as reading it may convert the value and change the
    // byte count. SQL NULL comes back as an empty string; isNull tells the two apart.
    const auto* bytes = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (!bytes)
        return {};
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

std::span<const std::uint8_t> Query::blob(int column) const
{
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    if (!bytes)
        return {};
    return {bytes, static_cast<std::size_t>(size)};
}

bool Query::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

SqliteDatabase::SqliteDatabase(const std::string& path, Mode mode)
{
    configureLibrary();
    // NOMUTEX leaves out SQLite's lock per connection, so two threads must not use one connection
    // at the same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::readWrite: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::existingOnly: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::readOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, gatheringVfsName());
    if (rc != SQLITE_OK) {
        // A failed open can still hand back a handle; it holds the message, so the text is copied
        // before the handle is closed.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(rc, fmt::format("cannot open database {}: {}", path, message));
    }
    sqlite3_extended_result_codes(db_, 1);
    // An operator's command or a checkpoint may hold the lock for a moment.
    sqlite3_busy_timeout(db_, 5000);
}

SqliteDatabase::~SqliteDatabase()
{
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    sqlite3_close(db_);
}

void SqliteDatabase::exec(const char* sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(rc, message);
    }
}

Query SqliteDatabase::query(const char* sql)
{
    // Statements are cached by their text, not its address: a text built at
    // run time may later sit where another one sat before.
    const std::string_view text(sql);
    auto found = statements_.find(text);
    if (found == statements_.end()) {
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK)
            raise(db_, rc, "prepare");
        found = statements_.emplace(std::string(text), statement).first;
    }
    return Query(found->second);
}

std::int64_t SqliteDatabase::changes() const { return sqlite3_changes64(db_); }
std::int64_t SqliteDatabase::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

// Takes the write lock at once, so waiting for another writer happens here and not halfway
// through, at the first change.
Transaction::Transaction(SqliteDatabase& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction()
{
    if (open_) {
        try {
            db_.exec("ROLLBACK");
        } catch (const SqliteError&) {
            // Nothing more to undo: SQLite already rolled back.
        }
    }
}

void Transaction::commit()
{
    // open_ stays true when COMMIT throws, so the destructor still rolls back.
    db_.exec("COMMIT");
    open_ = false;
}

// A plain BEGIN takes no snapshot yet; the first SELECT after it fixes what later reads see.
ReadTransaction::ReadTransaction(SqliteDatabase& db) : db_(db) { db_.exec("BEGIN"); }

ReadTransaction::~ReadTransaction()
{
    try {
        db_.exec("COMMIT");
    } catch (const SqliteError&) {
        // A read-only transaction has nothing to keep.
    }
}

} // namespace zorvane::server
