/*
 * Measures how fast the store completes coin syncs when a fixed number of them are waiting at
 * once. Players are created first, one at a time, then the timed loop issues syncs round-robin and
 * blocks whenever the limit is reached. Completion callbacks lower the shared count under a mutex
 * and wake the loop. Once the last callback has run, the store's own counters show how many writes
 * shared a commit.
 */
#include "core/Sha256.hpp"
#include "store/SqliteStore.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <unistd.h>

using namespace zorvane::server;

namespace {

// Keeps `inFlight` coin syncs outstanding, as that many connections would.
void durableCoinSyncs(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("zorvane-store-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto inFlight = static_cast<int>(state.range(0));
    {
        SqliteStore store(SqliteStoreOptions{(folder / "bench.db").string()});
        constexpr int kPlayers = 1000;
        std::vector<PlayerKey> keys;
        for (int i = 0; i < kPlayers; ++i) {
            keys.push_back(PlayerKey{sha256("bench-" + std::to_string(i))});
            std::mutex m;
            std::condition_variable cv;
            bool done = false;
            NewPlayer player{keys.back(), "CODE" + std::to_string(100000000 + i), 0, {}, "2024-03-10", 0, {}};
            store.createProfile(player, [&](Result<CreateOutcome>) {
                std::lock_guard lock(m);
                done = true;
                cv.notify_one();
            });
            // The callback refers to this iteration's locals, so the loop must not move on before
            // it has run.
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return done; });
        }

        std::mutex m;
        std::condition_variable cv;
        int outstanding = 0;
        std::int64_t issued = 0;
        for (auto _ : state) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return outstanding < inFlight; });
            ++outstanding;
            // Released before the call because the callback locks the same mutex.
            lock.unlock();
            store.addCoins(keys[static_cast<std::size_t>(issued++ % kPlayers)], CoinSync{5, 0, "2024-03-10", 0, {}},
                           [&](Result<std::int64_t>) {
                std::lock_guard done(m);
                --outstanding;
                cv.notify_one();
            });
        }
        std::unique_lock lock(m);
        // Syncs still waiting when the timed loop ends must finish here, as their callbacks use
        // the locals above.
        cv.wait(lock, [&] { return outstanding == 0; });
        state.counters["commits"] = static_cast<double>(store.commitCount());
        // The floor of 1 avoids dividing by zero when nothing was committed.
        state.counters["syncs_per_commit"] =
            static_cast<double>(store.writeCount()) / static_cast<double>(std::max<std::uint64_t>(1, store.commitCount()));
    }
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(durableCoinSyncs)->Arg(1)->Arg(64)->Arg(512)->UseRealTime();
