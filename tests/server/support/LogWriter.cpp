// Another process writing to a database the server has open: ROWS rows of
// BYTES random bytes each, each row its own commit. It leaves checkpoints to
// the server, so its frames run past the end of the log's file instead of
// starting the log over, and it takes the write lock the moment the server
// lets go of it (no sleeping between tries), so its frames are written while
// the server is busy with what follows its own commit.
// Exits 0 once every row committed.
#include "store/SqliteDatabase.hpp"

#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    using zorvane::server::SqliteDatabase;
    using zorvane::server::SqliteError;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATABASE ROWS BYTES\n", argv[0]);
        return 2;
    }
    try {
        SqliteDatabase db(argv[1], SqliteDatabase::Mode::existingOnly);
        db.exec("PRAGMA wal_autocheckpoint = 0");
        sqlite3_busy_timeout(db.handle(), 0);
        const auto rows = std::stoll(argv[2]);
        const auto bytes = std::stoll(argv[3]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (long long i = 0; i < rows;) {
            try {
                db.exec("BEGIN IMMEDIATE");
            } catch (const SqliteError& error) {
                if ((error.code() & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline)
                    throw;
                std::this_thread::yield();
                continue;
            }
            db.query("INSERT INTO t(side, payload) VALUES (2, randomblob(?1))").bind(1, std::int64_t{bytes}).run();
            db.exec("COMMIT");
            ++i;
            // A moment for the server to take the lock, so the two take turns.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
