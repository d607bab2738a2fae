// Creates the players "bench-device-1" .. "bench-device-N" of the load test
// straight through the store, as CreateProfile.php would (same key, same
// referral code, the default allowances, today in UTC): a million players through HTTP one
// request at a time would take longer than the measurement itself.
//
//   zorvane_server_seed_players PATH COUNT
#include "core/DayClock.hpp"
#include "core/ReferralCode.hpp"
#include "core/Settings.hpp"
#include "core/Sha256.hpp"
#include "store/SqliteStore.hpp"

#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

using namespace zorvane::server;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zorvane_server_seed_players PATH COUNT\n";
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    const Settings settings;
    const DayClock clock(std::make_shared<SystemClock>(), *TimeZone::parse("UTC"));
    const std::string today = clock.today();
    const std::int64_t now = clock.unixSeconds();
    SqliteStore store(SqliteStoreOptions{argv[1]});

    // Keeps the writer's queue full without ever overflowing it.
    constexpr long kInFlight = 8192;
    std::mutex m;
    std::condition_variable cv;
    long outstanding = 0;
    long failed = 0;
    for (long i = 1; i <= count; ++i) {
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return outstanding < kInFlight; });
            ++outstanding;
        }
        const std::string identifier = "bench-device-" + std::to_string(i);
        NewPlayer player{PlayerKey{sha256(identifier)}, referralCodeFor(identifier), settings.startingBalance,
                         settings.allowances, today, now, {}};
        store.createProfile(player, [&](Result<CreateOutcome> outcome) {
            std::lock_guard lock(m);
            if (!outcome)
                ++failed;
            --outstanding;
            cv.notify_one();
        });
    }
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return outstanding == 0; });
    if (failed > 0) {
        std::cerr << "zorvane_server_seed_players: " << failed << " players were not created\n";
        return 1;
    }
    return 0;
}
