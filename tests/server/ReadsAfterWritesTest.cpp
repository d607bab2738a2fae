#include "store/ReadsAfterWrites.hpp"

#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace zorvane::server {
namespace {

PlayerKey player(unsigned char first)
{
    PlayerKey key{};
    key.identity[0] = first;
    return key;
}

// Balances in memory; a coin sync is held until the test lets it commit, as
// a change waits in a writer's group or on a connection.
class HeldStore final : public Store {
public:
    std::map<unsigned char, std::int64_t> coins;
    std::vector<std::function<void()>> held;

    void commitOldest()
    {
        auto next = std::move(held.front());
        held.erase(held.begin());
        next();
    }
    void commitNewest()
    {
        auto next = std::move(held.back());
        held.pop_back();
        next();
    }

    bool failNext = false;
    void addCoins(const PlayerKey& key, const CoinSync& sync, Reply<std::int64_t> reply) override
    {
        held.push_back([this, key, amount = sync.amount, reply = std::move(reply)] {
            if (failNext)
                return reply(Result<std::int64_t>::fail(Failure::internal, "database error"));
            reply(Result<std::int64_t>::success(coins[key.identity[0]] += amount));
        });
    }
    void balance(const PlayerKey& key, Reply<std::int64_t> reply) override
    {
        reply(Result<std::int64_t>::success(coins[key.identity[0]]));
    }
    void fetchProfile(const PlayerKey& key, Reply<Profile> reply) override
    {
        reply(Result<Profile>::success(Profile{coins[key.identity[0]], 0, 0, 0, 0}));
    }
    void turnsLeft(const PlayerKey&, Activity, Reply<std::int64_t> reply) override { reply(Result<std::int64_t>::success(0)); }

    void createProfile(const NewPlayer&, Reply<CreateOutcome>) override {}
    void fetchDay(const PlayerKey&, Reply<std::string>) override {}
    void resetDay(const PlayerKey&, const TurnAllowances&, const std::string&, Reply<DayCounts>) override {}
    void syncDay(const PlayerKey&, const std::string&, Reply<Done>) override {}
    void takeTurn(const PlayerKey&, Activity, Reply<std::int64_t>) override {}
    void withdraw(const PlayerKey&, const WithdrawalRequest&, Reply<std::int64_t>) override {}
    void recentWithdrawals(const PlayerKey&, int, Reply<std::vector<WithdrawalEntry>>) override {}
    void redeemReferral(const PlayerKey&, const Redemption&, Reply<Done>) override {}
    void useTaskVisit(const PlayerKey&, const TaskVisit&, Reply<std::int64_t>) override {}
    void countUsage(const PlayerKey&, UsageKind, const std::string&, Reply<Done>) override {}
    void recordJoin(const JoinRecord&, Reply<Done>) override {}
    void countRefusals(const std::vector<RefusalCount>&, std::int64_t, Reply<Done>) override {}
    void content(const std::string&, Reply<std::string>) override {}
    void close() override {}
    std::string metricsText() const override { return {}; }
};

struct Fixture {
    HeldStore* held;
    ReadsAfterWrites store;

    Fixture() : Fixture(std::make_unique<HeldStore>()) {}
    explicit Fixture(std::unique_ptr<HeldStore> inner) : held(inner.get()), store(std::move(inner)) {}

    void sync(const PlayerKey& key, std::int64_t amount)
    {
        CoinSync coins;
        coins.amount = amount;
        store.addCoins(key, coins, [](Result<std::int64_t>) {});
    }
    // The answer, once there is one (-1: a failure).
    std::shared_ptr<std::optional<std::int64_t>> read(const PlayerKey& key)
    {
        auto answer = std::make_shared<std::optional<std::int64_t>>();
        store.balance(key, [answer](Result<std::int64_t> result) { *answer = result ? result.value() : -1; });
        return answer;
    }
};

TEST(ReadsAfterWrites, AReadWaitsForTheChangesOfItsPlayerAcceptedBeforeIt)
{
    Fixture f;
    const auto a = player(1);
    f.sync(a, 10);
    f.sync(a, 5);
    const auto answer = f.read(a);
    EXPECT_FALSE(answer->has_value()) << "answered from the state before the syncs";
    // Changes of one player may commit in any order.
    f.held->commitNewest();
    EXPECT_FALSE(answer->has_value());
    f.held->commitOldest();
    EXPECT_EQ(*answer, 15);

    // Another player's read, and a read with nothing in flight, wait for nothing.
    f.sync(a, 1);
    EXPECT_EQ(*f.read(player(2)), 0);
    f.held->commitOldest();
    EXPECT_EQ(*f.read(a), 16);
    EXPECT_NE(f.store.metricsText().find("zorvane_store_reads_after_writes_total 1\n"), std::string::npos);
}

TEST(ReadsAfterWrites, AReadNeverWaitsForAChangeAcceptedAfterIt)
{
    Fixture f;
    const auto a = player(1);
    f.sync(a, 10);
    const auto first = f.read(a);
    f.sync(a, 100);  // keeps coming: a stream of syncs must not hold the read back
    f.held->commitOldest();
    EXPECT_EQ(*first, 10);
    const auto second = f.read(a);
    EXPECT_FALSE(second->has_value());
    f.held->commitOldest();
    EXPECT_EQ(*second, 110);
}

// A database that failed the change (frozen, a commit in doubt) fails the
// read that waited for it at once: it does not wait a deadline of its own on top.
TEST(ReadsAfterWrites, AReadBehindAFailedChangeFailsAtOnce)
{
    Fixture f;
    const auto a = player(1);
    f.sync(a, 10);
    f.sync(a, 5);
    const auto answer = f.read(a);
    f.held->failNext = true;
    f.held->commitOldest();
    EXPECT_EQ(*answer, -1) << "answered before the other change it waits for";
    f.held->failNext = false;
    f.held->commitOldest();
    EXPECT_EQ(*f.read(a), 5);
}

} // namespace
} // namespace zorvane::server
