// How long the withdrawal desk takes to draw its first page: every pending
// request's player with its whole ledger (scanned, as the ledger has no index
// by player) and its risk score.
#include "console/WithdrawalDesk.hpp"
#include "store/SqliteDatabase.hpp"
#include "store/SqliteOperatorStore.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>
#include <unistd.h>

using namespace zorvane::server;

namespace {

// `players` players with `syncsEach` coin syncs over 30 days; 100 of them ask for a payout.
void fill(const std::string& path, std::int64_t players, std::int64_t syncsEach)
{
    // The path is a new file and nothing below creates a table, so this store has to be opened
    // before the raw connection for the inserts to find their schema.
    SqliteOperatorStore migrated(path, true);
    SqliteDatabase db(path, SqliteDatabase::Mode::readWrite);
    // One transaction spans all the inserts; without it SQLite would commit each row on its own,
    // up to a million times for the larger run.
    Transaction transaction(db);
    constexpr std::int64_t kDay = 86400, kStart = 1'700'000'000;
    for (std::int64_t p = 1; p <= players; ++p) {
        db.query("INSERT INTO players(id, identity, referral_code, coins, spin, lucky_spin, scratch, daily, math, watch, "
                 "day, created_at) VALUES (?1, ?2, ?3, 40000, 5, 5, 3, 1, 10, 5, '2023-11-14', ?4)")
            .bind(1, p)
            .bind(2, fmt::format("identity-{}", p))
            .bind(3, fmt::format("CODE{:08}", p))
            .bind(4, kStart)
            .run();
        // Deltas cycle through 5 to 30: player 1 gets 6 for s = 0 and 13 for s = 1. Times wrap
        // after 30 days but keep a minute per sync, so s = 31 lands on day 1 plus 31 minutes.
        for (std::int64_t s = 0; s < syncsEach; ++s)
            db.query("INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) VALUES (?1, ?2, 'sync', 0, ?3)")
                .bind(1, p)
                .bind(2, 5 + (s * 7 + p) % 26)
                .bind(3, kStart + (s % 30) * kDay + s * 60)
                .run();
        // With 10000 players the step is 100, so players 100, 200 and so on up to 10000 ask.
        // `players` must be at least 100, or the divisor is zero, and a multiple of 100 to give
        // exactly 100 requests.
        if (p % (players / 100) == 0)
            db.query("INSERT INTO withdrawals(player_id, points, method, destination, status, day, created_at) "
                     "VALUES (?1, 20000, 'Paytm', ?2, 'pending', '2023-12-14', ?3)")
                .bind(1, p)
                .bind(2, fmt::format("98{:08}", p))
                .bind(3, kStart + 30 * kDay)
                .run();
    }
    transaction.commit();
}

void firstDeskPage(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("zorvane-desk-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "desk.db").string();
    // The argument is the ledger's total size, shared among 10000 players: 100'000 gives 10 syncs
    // each, 1'000'000 gives 100.
    const auto syncsEach = state.range(0) / 10000;
    fill(path, 10000, syncsEach);
    {
        // Opened after the fill and outside the timed loop, so only loadDesk is measured. The
        // enclosing scope closes the store before its folder is deleted.
        SqliteOperatorStore store(path);
        const HonestPlay play;
        const DayOf dayOf = [](std::int64_t at) { return std::to_string(at / 86400); };
        std::int64_t rows = 0;
        for (auto _ : state) {
            const auto page = loadDesk(store, DeskQuery{}, play, dayOf, 1'800'000'000);
            rows = static_cast<std::int64_t>(page.rows.size());
            benchmark::DoNotOptimize(page.rows.data());
        }
        state.counters["requests_on_page"] = static_cast<double>(rows);
        state.counters["ledger_rows"] = static_cast<double>(state.range(0));
    }
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(firstDeskPage)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
