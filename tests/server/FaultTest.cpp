/*
 * Puts servers under a random load from many client threads while one fault thread kills them and,
 * on PostgreSQL, halts and resumes the database. FaultRun drives it: it writes the configuration,
 * starts a Fleet, creates the players, then launches the threads and joins them. Clients enter
 * what they were told into per-player tallies and count the outcomes in Figures. Only after the
 * joins are the servers stopped and the figures reported. The ledger is then compared with the
 * tallies: it must hold at least what was acknowledged, and at most that plus what was left
 * unsure.
 */
#include "core/ReferralCode.hpp"
#include "support/TestSupport.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

// Servers under a load of random operations while they are killed with -9,
// and (on PostgreSQL) while the database itself restarts. Bounded in time:
// ZORVANE_FAULT_SECONDS sets the length of the load (the benchmark script runs
// 60 s; the suite a short run). Figures go to standard output.

namespace zorvane::server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::form;
using testing::HttpClient;
using testing::OwnCluster;
using testing::runProgram;
using testing::runServerCommand;
using testing::ServerProcess;
using testing::StoreKind;
using testing::TempDir;
using testing::TestDatabase;

const std::string kBase = "/zorvane2/NewDesign/";
constexpr int kPlayers = 50;
constexpr std::int64_t kStart = 100000;
// A request that gets no answer within this is a hang, not a quick failure.
constexpr auto kClientTimeout = 3s;

// A text that is not a number reads as 0 in atoi and becomes 1 second, as do zero and negative
// values. Without the variable the test's own fallback holds.
std::chrono::seconds loadSeconds(int fallback)
{
    if (const char* text = std::getenv("ZORVANE_FAULT_SECONDS"))
        return std::chrono::seconds(std::max(1, std::atoi(text)));
    return std::chrono::seconds(fallback);
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

enum class Op { sync, turn, withdraw, referral, task, read };

// What clients were told about one player. After the run the database must lie between acked and
// acked plus unsure: with 1200 coins acknowledged and 300 unsure, a sync total from 1200 to 1500
// passes. In tally a 5xx counts as unsure too, not just a missing answer.
struct PlayerTally {
    std::atomic<std::int64_t> ackedCoins{0};
    std::atomic<std::int64_t> unsureCoins{0};  // syncs without an answer: may or may not be there
    std::atomic<std::int64_t> ackedWithdrawals{0};
    std::atomic<std::int64_t> unsureWithdrawals{0};
};

// Outcome counts over all clients. The atomics stand alone; mutex guards outage5xxMs and
// firstUnexpected, which client threads write. The report reads both without it, which works
// because the clients are joined by then.
struct Figures {
    std::atomic<std::int64_t> requests{0}, ok{0}, refused{0}, serverErrors{0}, noAnswer{0};
    std::atomic<std::int64_t> failedIn5xx{0}, unexpected{0}, hangs{0};
    std::atomic<std::int64_t> outageRequests{0}, outage5xx{0}, outageNoAnswer{0};
    std::mutex mutex;
    double outageWorst5xxMs = 0;
    std::vector<double> outage5xxMs;
    std::string firstUnexpected;
};

// The servers, restarted under the clients' feet.
class Fleet {
public:
    Fleet(std::string database, std::vector<std::string> arguments, int count)
        : database_(std::move(database)), arguments_(std::move(arguments))
    {
        for (int i = 0; i < count; ++i)
            servers_.push_back(start());
    }

    std::unique_ptr<ServerProcess> start()
    {
        auto server = std::make_unique<ServerProcess>(database_, arguments_);
        EXPECT_TRUE(server->started());
        return server;
    }

    // Locked because clients ask for a port while the fault thread may be swapping that slot;
    // without the lock the server could be replaced and destroyed in the middle of the call.
    unsigned short port(std::size_t i)
    {
        std::lock_guard lock(mutex_);
        return servers_[i]->port();
    }

    // Needs no lock: the vector gets its length in the constructor, and a restart only swaps the
    // content of a slot.
    std::size_t size() const { return servers_.size(); }

    // Only the fault thread calls this, so the pointer taken under the lock stays valid after the
    // lock is released. Killing and starting happen outside the lock; otherwise clients asking for
    // any server's port would wait for the whole restart.
    void killAndRestart(std::size_t i)
    {
        // The dead one stays in place (its port refuses) until the new one listens.
        ServerProcess* old = nullptr;
        {
            std::lock_guard lock(mutex_);
            old = servers_[i].get();
        }
        old->kill9();
        auto fresh = start();
        {
            std::lock_guard lock(mutex_);
            // After the swap fresh holds the dead server, which is destroyed when the method
            // returns, with the lock already released.
            std::swap(servers_[i], fresh);
        }
        ++kills_;
    }

    // Goes through the servers without the lock, so it must run after the clients and the fault
    // thread are joined.
    int stopAll()
    {
        int failures = 0;
        for (auto& server : servers_)
            if (server->stop() != 0)
                ++failures;
        return failures;
    }

    int kills() const { return kills_; }

private:
    std::string database_;
    std::vector<std::string> arguments_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
    int kills_ = 0;
};

struct FaultPlan {
    StoreKind store = StoreKind::sqlite;
    int servers = 1;
    std::chrono::seconds load{8};
    std::chrono::milliseconds killEvery{2000};
    bool restartDatabase = false;
    std::string clusterState;  // PostgreSQL: the cluster's state file, for halt and resume
    int clients = 200;
};

class FaultRun {
public:
    FaultRun(const FaultPlan& plan, const TestDatabase& database) : plan_(plan), database_(database)
    {
        for (int p = 0; p < kPlayers; ++p)
            players_.push_back(fmt::format("device-fault-{:03}", p));
    }

    void run()
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the first server starts. The limits are switched off because tally would count a 429 as
        // an unexpected answer.
        std::ofstream(dir_.file("server.toml")) << "starting_balance = " << kStart << "\nio_threads = 2\n"
                                                << "database_pool_size = 8\nlog_requests = false\n[limits]\nenabled = false\n";
        fleet_ = std::make_unique<Fleet>(database_.url(), std::vector<std::string>{"--config", dir_.file("server.toml")},
                                         plan_.servers);
        {
            HttpClient setup(fleet_->port(0));
            for (const auto& id : players_)
                ASSERT_EQ(setup.post(kBase + "CreateProfile.php", form({{"Email", id}})).body, "Created");
        }

        start_ = Clock::now();
        deadline_ = start_ + plan_.load;
        if (plan_.restartDatabase) {
            // Two fifths into the load, in whole seconds: 10 s gives 4 s, 8 s gives 3 s. The
            // multiplication comes first, as 2 / 5 on its own would be 0.
            outageFrom_ = start_ + plan_.load * 2 / 5;
        }
        std::vector<std::thread> clients;
        for (int c = 0; c < plan_.clients; ++c)
            clients.emplace_back([this, c] { client(static_cast<unsigned>(c)); });
        std::thread faults([this] { injectFaults(); });
        faults.join();
        for (auto& client : clients)
            client.join();
        probeAll("after the load");
        // The servers stop before the ledger is checked, so no late request can still change the
        // numbers being compared.
        EXPECT_EQ(fleet_->stopAll(), 0) << "every server stops cleanly on SIGTERM";
        report();
        checkInvariants();
    }

private:
    void client(unsigned seed)
    {
        std::mt19937 random(seed * 7919u + 17u);
        std::unique_ptr<HttpClient> connection;
        std::size_t server = seed % fleet_->size();
        while (Clock::now() < deadline_) {
            // There is no connection at the start, after a missing answer, and after about one in
            // 50 of the other answers. The port is asked for anew, so a restarted server is found
            // wherever it listens now.
            if (!connection) {
                server = random() % fleet_->size();
                connection = std::make_unique<HttpClient>(fleet_->port(server),
                                                          std::chrono::duration_cast<std::chrono::milliseconds>(kClientTimeout));
            }
            const auto player = static_cast<std::size_t>(random() % kPlayers);
            const auto op = static_cast<Op>(random() % 6);
            const std::int64_t amount = 1 + static_cast<std::int64_t>(random() % 500);
            const auto& id = players_[player];
            std::string file;
            std::string body;
            switch (op) {
            case Op::sync:
                file = "SyncCoin.php";
                body = form({{"Email", id}, {"CoinA", std::to_string(amount)}});
                break;
            case Op::turn:
                file = "SpinStore.php";
                body = form({{"Email", id}});
                break;
            case Op::withdraw:
                file = "Withdraw.php";
                body = form({{"Email", id}, {"Phone", "9876543210"}, {"Point", "20000"}, {"Method", "Paytm"}});
                break;
            case Op::referral: {
                // A shift of 1 to 49 around the ring of 50 players, so nobody redeems their own
                // code: player 49 with a shift of 1 gives 0, with a shift of 49 gives 48.
                const auto other = (player + 1 + random() % (kPlayers - 1)) % kPlayers;
                file = "ShareandWin.php";
                body = form({{"Email", id}, {"Code", referralCodeFor(players_[other])}});
                break;
            }
            case Op::task:
                file = "fetchValues.php";
                body = form({{"Email", id}, {"ACoin", "0"}, {"TName", "t" + std::to_string(1 + random() % 3)}});
                break;
            case Op::read:
                file = "FetchProfile.php";
                body = form({{"Email", id}});
                break;
            }
            const auto sent = Clock::now();
            const auto answer = connection->post(kBase + file, body);
            const auto answered = Clock::now();
            tally(op, player, amount, answer, sent, answered);
            if (answer.status == 0) {
                connection.reset();
                std::this_thread::sleep_for(20ms);  // its server is down: a moment before the next one
            }
            else if (random() % 50 == 0)
                connection.reset();  // spread the clients over the servers again now and then
        }
    }

    // The epoch value in outageTo_ means the database is still away, so the interval is open at
    // its end. For an outage from 4 s to 6.5 s, a request sent at 5 s counts even if its answer
    // comes at 7 s, since tally asks about the sending time.
    bool inOutage(Clock::time_point moment) const
    {
        const auto from = outageFrom_.load();
        const auto to = outageTo_.load();
        return plan_.restartDatabase && moment >= from && (to == Clock::time_point{} || moment <= to);
    }

    // Gives each answer one outcome: 200, expected refusal, 5xx, no answer, or unexpected. The
    // unsure amounts are added first, for any status but 200, which widens only the upper bound in
    // checkInvariants. A 409 is expected for turns, withdrawals and referrals; for a sync it falls
    // through to unexpected.
    void tally(Op op, std::size_t player, std::int64_t amount, const testing::Answer& answer, Clock::time_point sent,
               Clock::time_point answered)
    {
        auto& t = tallies_[player];
        ++figures_.requests;
        // The start is read a second time because the fault thread moves it from the planned to
        // the actual moment; a request sent between the two is left out if the move has happened
        // by now.
        const bool outage = inOutage(sent) && outageFrom_.load() <= sent;
        if (outage)
            ++figures_.outageRequests;
        const bool expectedRefusal =
            answer.status == 409 && (op == Op::turn || op == Op::withdraw || op == Op::referral);
        if (answer.status == 200) {
            ++figures_.ok;
            if (op == Op::sync)
                t.ackedCoins += amount;
            if (op == Op::withdraw)
                ++t.ackedWithdrawals;
            return;
        }
        if (op == Op::sync)
            t.unsureCoins += amount;
        if (op == Op::withdraw)
            ++t.unsureWithdrawals;
        if (expectedRefusal) {
            ++figures_.refused;
            if (outage)
                ++refusalsInOutage_;
            return;
        }
        if (answer.status >= 500) {
            ++figures_.serverErrors;
            if (answer.body.find("Failed") != std::string::npos)
                ++figures_.failedIn5xx;
            if (outage) {
                ++figures_.outage5xx;
                std::lock_guard lock(figures_.mutex);
                figures_.outage5xxMs.push_back(millisecondsBetween(sent, answered));
            }
            return;
        }
        if (answer.status == 0) {
            ++figures_.noAnswer;
            if (outage)
                ++figures_.outageNoAnswer;
            // A refused connection comes back quickly and is only a missing answer. A wait of 2.9
            // s or more, 100 ms short of the client's limit, is counted as a hang as well.
            if (answered - sent >= kClientTimeout - 100ms)
                ++figures_.hangs;
            return;
        }
        ++figures_.unexpected;
        std::lock_guard lock(figures_.mutex);
        if (figures_.firstUnexpected.empty())
            figures_.firstUnexpected = fmt::format("{} -> {} {}", static_cast<int>(op), answer.status, answer.body);
    }

    // One thread does all the faults in turn, so no server is killed while the database is away.
    // When both faults are due, the outage goes first, and the next kill is timed from its end.
    void injectFaults()
    {
        std::mt19937 random(4242);
        auto nextKill = start_ + plan_.killEvery;
        bool outageDone = !plan_.restartDatabase;
        while (Clock::now() < deadline_) {
            const auto now = Clock::now();
            if (!outageDone && now >= outageFrom_.load()) {
                databaseOutage();
                outageDone = true;
                nextKill = Clock::now() + plan_.killEvery;
                continue;
            }
            if (now >= nextKill) {
                fleet_->killAndRestart(random() % fleet_->size());
                nextKill = Clock::now() + plan_.killEvery;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    // PostgreSQL goes away for a few seconds under load, and comes back on its
    // own: no server is restarted for it.
    void databaseOutage()
    {
        // Replaces the planned start by the actual one, which is later if a server restart was
        // still in progress.
        outageFrom_ = Clock::now();
        const auto halted = runProgram({testing::clusterScript(), "halt", plan_.clusterState});
        EXPECT_EQ(halted.exitCode, 0) << halted.err;
        std::this_thread::sleep_for(1s);
        {
            HttpClient probe(fleet_->port(0), 2000ms);
            const auto health = probe.get("/healthz");
            EXPECT_EQ(health.status, 503) << "the health check tells the outage: " << health.body;
            EXPECT_EQ(health.body.find("Failed"), std::string::npos);
            healthDuringOutage_ = fmt::format("{} {}", health.status, health.body);
        }
        std::this_thread::sleep_for(1s);
        const auto resumed = runProgram({testing::clusterScript(), "resume", plan_.clusterState});
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
        const auto back = Clock::now();
        // Set once the resume command has returned and before the probing: requests sent from here
        // on no longer count as part of the outage, and the recovery time is measured separately.
        outageTo_ = back;
        outageMs_ = millisecondsBetween(outageFrom_.load(), back);
        recoveryMs_ = probeAll("after the database came back");
        HttpClient probe(fleet_->port(0), 2000ms);
        const auto health = probe.get("/healthz");
        EXPECT_EQ(health.status, 200) << health.body;
        healthAfterOutage_ = fmt::format("{} {}", health.status, health.body);
    }

    // Every server answers a sync again (bounded); the longest wait.
    double probeAll(const char* when)
    {
        // One starting point for all servers: they share the 15 s, so a server that uses them up
        // leaves no try for those after it, and a later server's time includes the waits before
        // it.
        const auto from = Clock::now();
        double worst = 0;
        for (std::size_t s = 0; s < fleet_->size(); ++s) {
            bool answered = false;
            while (!answered && Clock::now() - from < 15s) {
                HttpClient probe(fleet_->port(s), 2000ms);
                const auto answer =
                    probe.post(kBase + "SyncCoin.php", form({{"Email", players_[0]}, {"CoinA", "1"}}));
                if (answer.status == 200) {
                    // The probes are real syncs of 1 coin for player 0, so they belong in its
                    // tally. Answers of 503, 503 and 200 add 1 acknowledged and 2 unsure coins,
                    // and the ledger may then hold 1 to 3 of them.
                    tallies_[0].ackedCoins += 1;
                    answered = true;
                } else {
                    if (answer.status == 0 || answer.status >= 500)
                        tallies_[0].unsureCoins += 1;
                    std::this_thread::sleep_for(50ms);
                }
            }
            EXPECT_TRUE(answered) << "server " << s << " serves again " << when;
            worst = std::max(worst, millisecondsBetween(from, Clock::now()));
        }
        return worst;
    }

    void report()
    {
        auto& f = figures_;
        std::sort(f.outage5xxMs.begin(), f.outage5xxMs.end());
        const double worst = f.outage5xxMs.empty() ? 0 : f.outage5xxMs.back();
        // Relies on the sort above. For an even count it is the upper of the two middle values:
        // index 2 of 4.
        const double median = f.outage5xxMs.empty() ? 0 : f.outage5xxMs[f.outage5xxMs.size() / 2];
        std::printf("fault run [%s, %d servers, %d clients, %lld s]: %lld requests, %lld ok, %lld refused as expected, "
                    "%lld 5xx, %lld without answer, %lld hangs, %lld unexpected, %lld 5xx with \"Failed\", %d kill -9\n",
                    testing::storeName(plan_.store).c_str(), plan_.servers, plan_.clients,
                    static_cast<long long>(plan_.load.count()), static_cast<long long>(f.requests.load()),
                    static_cast<long long>(f.ok.load()), static_cast<long long>(f.refused.load()),
                    static_cast<long long>(f.serverErrors.load()), static_cast<long long>(f.noAnswer.load()),
                    static_cast<long long>(f.hangs.load()), static_cast<long long>(f.unexpected.load()),
                    static_cast<long long>(f.failedIn5xx.load()), fleet_->kills());
        if (plan_.restartDatabase)
            std::printf("database outage: %.0f ms down; %lld requests sent meanwhile: %lld 5xx (median %.1f ms, worst "
                        "%.1f ms), %lld without answer, %lld refusals; every server served again %.0f ms after it came "
                        "back; /healthz during the outage \"%s\", after it \"%s\"\n",
                        outageMs_, static_cast<long long>(f.outageRequests.load()),
                        static_cast<long long>(f.outage5xx.load()), median, worst,
                        static_cast<long long>(f.outageNoAnswer.load()), static_cast<long long>(refusalsInOutage_.load()),
                        recoveryMs_, healthDuringOutage_.c_str(), healthAfterOutage_.c_str());
        std::fflush(stdout);
        EXPECT_EQ(f.unexpected.load(), 0) << f.firstUnexpected;
        EXPECT_EQ(f.failedIn5xx.load(), 0) << "an internal error never says \"Failed\"";
        EXPECT_EQ(f.hangs.load(), 0) << "no request waits out the client's time-out";
        EXPECT_GT(f.ok.load(), 0);
        if (plan_.restartDatabase) {
            EXPECT_GT(f.outage5xx.load(), 0) << "requests during the outage were answered";
            // On its own this would pass without a single 5xx, as worst is then 0; the expectation
            // before it rules that out.
            EXPECT_LT(worst, 2000.0) << "answers during the outage come quickly";
        }
    }

    void checkInvariants()
    {
        const auto check = runServerCommand({"admin", "check", "--database", database_.url()});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        std::printf("after the run: %s", check.out.c_str());
        EXPECT_EQ(database_.scalar("SELECT COUNT(*) FROM players WHERE coins < 0 OR spin < 0 OR lucky_spin < 0 OR "
                                   "scratch < 0 OR daily < 0 OR math < 0 OR watch < 0"),
                  0);
        EXPECT_EQ(database_.scalar("SELECT COUNT(*) FROM ledger WHERE balance_after < 0"), 0) << "never overdrawn";
        std::int64_t acked = 0, present = 0;
        for (int p = 0; p < kPlayers; ++p) {
            const auto& t = tallies_[static_cast<std::size_t>(p)];
            const auto code = referralCodeFor(players_[static_cast<std::size_t>(p)]);
            // The player is found by the referral code computed from the device id. COALESCE turns
            // the sum of a player without syncs into 0, and the reason filter keeps other ledger
            // entries out of the comparison.
            const auto synced = database_.scalar(
                "SELECT COALESCE(SUM(l.delta), 0) FROM ledger l JOIN players p ON p.id = l.player_id "
                "WHERE p.referral_code = '" + code + "' AND l.reason = 'sync'");
            EXPECT_GE(synced, t.ackedCoins.load()) << "every acknowledged sync is there: " << code;
            EXPECT_LE(synced, t.ackedCoins.load() + t.unsureCoins.load()) << "nothing counted twice: " << code;
            const auto withdrawals = database_.scalar("SELECT COUNT(*) FROM withdrawals w JOIN players p ON p.id = "
                                                      "w.player_id WHERE p.referral_code = '" + code + "'");
            // Withdrawals are compared by number, not by amount: 3 acknowledged and 2 unsure allow
            // 3 to 5 rows.
            EXPECT_GE(withdrawals, t.ackedWithdrawals.load()) << code;
            EXPECT_LE(withdrawals, t.ackedWithdrawals.load() + t.unsureWithdrawals.load()) << code;
            acked += t.ackedCoins.load();
            present += synced;
        }
        std::printf("acknowledged sync coins %lld, in the ledger %lld (the difference: syncs cut off by a kill or "
                    "the outage, applied but never answered)\n",
                    static_cast<long long>(acked), static_cast<long long>(present));
        std::fflush(stdout);
    }

    FaultPlan plan_;
    const TestDatabase& database_;
    // Declared before fleet_ and therefore destroyed after it: a restarted server is given the
    // same configuration path, so the file must last as long as the servers.
    TempDir dir_;
    std::vector<std::string> players_;
    std::array<PlayerTally, kPlayers> tallies_;
    Figures figures_;
    std::unique_ptr<Fleet> fleet_;
    Clock::time_point start_, deadline_;
    // With the furthest future as the start, no request falls into an outage until run sets the
    // planned moment. Atomic, since the fault thread changes it while clients read it.
    std::atomic<Clock::time_point> outageFrom_{Clock::time_point::max()};
    std::atomic<Clock::time_point> outageTo_{Clock::time_point{}};
    std::atomic<std::int64_t> refusalsInOutage_{0};
    double outageMs_ = 0;
    double recoveryMs_ = 0;
    std::string healthDuringOutage_, healthAfterOutage_;
};

TEST(ServerFaults, FourServersOnPostgresSurviveKillsAndADatabaseRestart)
{
    // The run halts and resumes the whole cluster, so it uses one of its own. It is declared first
    // so that it outlives the database object and the run.
    OwnCluster cluster;
    TestDatabase database(StoreKind::postgres, cluster.url());
    FaultPlan plan;
    plan.store = StoreKind::postgres;
    plan.servers = 4;
    plan.load = loadSeconds(10);
    plan.killEvery = 2000ms;
    plan.restartDatabase = true;
    plan.clusterState = cluster.state();
    FaultRun(plan, database).run();
}

TEST(ServerFaults, OneServerOnSqliteSurvivesKills)
{
    TestDatabase database(StoreKind::sqlite);
    FaultPlan plan;
    plan.store = StoreKind::sqlite;
    plan.servers = 1;
    // With 1.5 s between the end of one kill and the next, 6 s leave room for about three.
    // restartDatabase stays false, so injectFaults only kills.
    plan.load = loadSeconds(6);
    plan.killEvery = 1500ms;
    FaultRun(plan, database).run();
}

} // namespace
} // namespace zorvane::server
