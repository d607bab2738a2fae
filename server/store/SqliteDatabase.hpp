#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace zorvane::server {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }
    bool isConstraint() const;

private:
    int code_;
};

// One use of a prepared statement; it is reset and its bindings cleared when
// the use ends, so the cached statement is ready for the next one.
class Query {
public:
    explicit Query(sqlite3_stmt* statement) : statement_(statement) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    Query& bind(int index, std::int64_t value);
    Query& bind(int index, std::string_view text);
    Query& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Query& bindBlob(int index, std::span<const std::uint8_t> bytes);
    Query& bindNull(int index);

    // True while there is a row to read.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    // Valid until the next step or the end of the use.
    std::span<const std::uint8_t> blob(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt* statement_;
};

class SqliteDatabase {
public:
    // readWrite creates the file when it is missing; existingOnly does not.
    enum class Mode { readWrite, existingOnly, readOnly };

    SqliteDatabase(const std::string& path, Mode mode);
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    void exec(const char* sql);
    Query query(const char* sql);
    std::int64_t changes() const;
    std::int64_t lastInsertId() const;
    sqlite3* handle() const { return db_; }

private:
    // Looked up by their text without copying it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
};

// BEGIN IMMEDIATE .. COMMIT, rolled back when left by an exception.
class Transaction {
public:
    explicit Transaction(SqliteDatabase& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

private:
    SqliteDatabase& db_;
    bool open_ = true;
};

// A consistent snapshot for several reads while others write.
class ReadTransaction {
public:
    explicit ReadTransaction(SqliteDatabase& db);
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    ~ReadTransaction();

private:
    SqliteDatabase& db_;
};

} // namespace zorvane::server
