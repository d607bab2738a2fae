/*
 * Answers the players' requests from PostgreSQL without making the caller wait. A public call
 * wraps its SQL in an operation, run() adds the deadline and the error handling, submit() queues
 * the job, and a worker thread with a connection of its own runs it and calls the reply; coin
 * syncs on an I/O thread can go to the lanes instead. Jobs left waiting too long are answered by a
 * timer tick. A prober thread tests writes and, with the workers, sets the shared flags that
 * health() reads. mutex_ guards the queue and the stop flag.
 */
#include "store/PostgresStore.hpp"

#include "core/IoThread.hpp"
#include "store/CoinSyncRule.hpp"
#include "store/ContentKeys.hpp"
#include "store/PostgresCounters.hpp"
#include "store/PostgresDeadline.hpp"
#include "store/PostgresSchema.hpp"
#include "store/LedgerReasons.hpp"
#include "store/StoreFailures.hpp"

#include <fmt/format.h>
#include <chrono>
#include <limits>
#include <optional>
#include <pqxx/pqxx>
#include <spdlog/spdlog.h>

namespace zorvane::server {
namespace {

// The largest value a bigint balance can hold; redeemReferral takes the reward off it to find the
// highest balance that can still be credited.
constexpr std::int64_t kMaxCoins = std::numeric_limits<std::int64_t>::max();

// The identity is sent as raw bytes with its length, not as text, so neither an encoding nor a
// terminating zero plays a part in the comparison.
pqxx::binarystring identityOf(const PlayerKey& key) { return pqxx::binarystring(key.identity.data(), key.identity.size()); }

// The answer is pasted into SQL text and into statement names, so it has to stay a fixed column
// name of the players table.
const char* columnOf(Activity activity)
{
    switch (activity) {
    case Activity::spin: return "spin";
    case Activity::luckySpin: return "lucky_spin";
    case Activity::scratch: return "scratch";
    case Activity::daily: return "daily";
    case Activity::math: return "math";
    case Activity::watch: return "watch";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new activity is left out.
    return "spin";
}

// A new activity must be added here as well as in columnOf: turnsLeft and takeTurn build their
// statement names from it, and a name that was not prepared fails when it is used.
constexpr Activity kActivities[] = {Activity::spin, Activity::luckySpin, Activity::scratch,
                                    Activity::daily, Activity::math, Activity::watch};

// Every statement, prepared once on each connection. Column names come from
// the fixed list above, never from input.
void declareStatements(pqxx::connection& c)
{
    c.prepare("player_id", "SELECT id FROM players WHERE identity = $1");
    c.prepare("fetch_profile", "SELECT coins, spin, scratch, daily, math FROM players WHERE identity = $1");
    // The conflict clause names no column, so a clash on any unique key gives no row instead of an
    // error; createProfile then finds out which one it was.
    c.prepare("create_player",
              "INSERT INTO players(identity, referral_code, coins, spin, lucky_spin, scratch, daily, math, watch, day, "
              "created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) ON CONFLICT DO NOTHING RETURNING id");
    // balance_after is the balance the change led to, so a caller passes the new balance, not the
    // one before.
    c.prepare("append_ledger", "INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) "
                               "VALUES ($1, $2, $3, $4, $5)");
    c.prepare("fetch_day", "SELECT day FROM players WHERE identity = $1");
    // Renewal and the new marker in one statement, only when the day changed.
    c.prepare("reset_day",
              "UPDATE players SET spin = $2, lucky_spin = $3, scratch = $4, daily = $5, math = $6, "
              "watch = $7, day = $8 WHERE identity = $1 AND day <> $8 RETURNING coins, spin, scratch, daily");
    // Has the same columns in the same order as reset_day returns, because resetDay reads either
    // result through the same code.
    c.prepare("day_counts", "SELECT coins, spin, scratch, daily FROM players WHERE identity = $1");
    c.prepare("sync_day", "UPDATE players SET day = $2 WHERE identity = $1");
    c.prepare("balance", "SELECT coins FROM players WHERE identity = $1");
    c.prepare("add_coins", kAddCoinsSql);
    c.prepare("sync_refusal", kSyncRefusalSql);
    for (const auto activity : kActivities) {
        const std::string column = columnOf(activity);
        c.prepare("turns_" + column, fmt::format("SELECT {} FROM players WHERE identity = $1", column));
        // The test and the subtraction are one statement. With one spin left, the first of two
        // calls at once gets 0 back; the second waits for the row, finds 0 > 0 false and gets no
        // row.
        c.prepare("take_" + column,
                  fmt::format("UPDATE players SET {0} = {0} - 1 WHERE identity = $1 AND {0} > 0 RETURNING {0}", column));
    }
    // All three changes hang on the row that "taken" returns: with 500 coins and 200 points the
    // balance becomes 300, a pending withdrawal of 200 is stored and the ledger gets -200 with 300
    // after it. With too few coins or a hold, "taken" is empty, nothing is written and no row
    // comes back.
    c.prepare("withdraw",
              "WITH taken AS (UPDATE players SET coins = coins - $2::bigint WHERE identity = $1 AND coins >= $2::bigint "
              "AND NOT EXISTS (SELECT 1 FROM player_holds h WHERE h.player_id = players.id) RETURNING id, coins), "
              "recorded AS (INSERT INTO withdrawals(player_id, points, method, destination, status, day, created_at) "
              "SELECT id, $2::bigint, $3, $4, 'pending', $5, $6::bigint FROM taken) "
              "INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) "
              "SELECT id, -$2::bigint, 'withdrawal', coins, $6::bigint FROM taken RETURNING balance_after");
    c.prepare("recent_withdrawals",
              "SELECT points, status, day FROM withdrawals WHERE player_id = $1 ORDER BY id DESC LIMIT $2");
    c.prepare("referrer", "SELECT id FROM players WHERE referral_code = $1");
    // The order of the ids is the order in which the locks are taken. NO KEY UPDATE keeps other
    // updates of the two rows out but lets inserts that refer to them by foreign key go on.
    c.prepare("lock_two", "SELECT id FROM players WHERE id IN ($1, $2) ORDER BY id FOR NO KEY UPDATE");
    c.prepare("record_referral", "INSERT INTO referrals(player_id, referrer_id, code, created_at, day, address) "
                                 "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING RETURNING player_id");
    c.prepare("has_redeemed", "SELECT 1 FROM referrals WHERE player_id = $1");
    c.prepare("redeemed_today", "SELECT COUNT(*) FROM referrals WHERE referrer_id = $1 AND day = $2");
    // Adds to what is stored instead of replacing it: a row at 5 and a new count of 3 give 8. The
    // same holds for the two player statements below.
    c.prepare("address_refusal", "INSERT INTO address_refusals(day, address, control, count, last_at) "
                                 "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (day, address, control) DO UPDATE SET "
                                 "count = address_refusals.count + excluded.count, last_at = excluded.last_at");
    // The row is built from a SELECT on players, so an unknown identity writes nothing and raises
    // no error.
    c.prepare("player_refusal_by_identity",
              "INSERT INTO player_refusals(day, player_id, control, count, last_at) "
              "SELECT $1, id, $3, $4, $5 FROM players WHERE identity = $2 "
              "ON CONFLICT (day, player_id, control) DO UPDATE SET "
              "count = player_refusals.count + excluded.count, last_at = excluded.last_at");
    c.prepare("player_refusal_by_code",
              "INSERT INTO player_refusals(day, player_id, control, count, last_at) "
              "SELECT $1, id, $3, $4, $5 FROM players WHERE referral_code = $2 "
              "ON CONFLICT (day, player_id, control) DO UPDATE SET "
              "count = player_refusals.count + excluded.count, last_at = excluded.last_at");
    // The ceiling in $3 is tested against the balance before the addition, so the sum cannot
    // overflow. No row back means that neither the balance nor the ledger changed.
    c.prepare("credit",
              "WITH changed AS (UPDATE players SET coins = coins + $2::bigint WHERE id = $1 AND coins <= $3::bigint "
              "RETURNING id, coins) "
              "INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) "
              "SELECT id, $2::bigint, $4, coins, $5::bigint FROM changed RETURNING balance_after");
    // Makes sure there is a row for task_used to lock. One that exists keeps its count, and as the
    // day is part of the key, a new day starts from 0.
    c.prepare("task_row", "INSERT INTO task_visits(player_id, task, day, used, last_acoin, updated_at) "
                          "VALUES ($1, $2, $3, 0, $4, $5) ON CONFLICT DO NOTHING");
    c.prepare("task_used", "SELECT used FROM task_visits WHERE player_id = $1 AND task = $2 AND day = $3 FOR UPDATE");
    c.prepare("task_use", "UPDATE task_visits SET used = used + $4, last_acoin = $5, updated_at = $6 "
                          "WHERE player_id = $1 AND task = $2 AND day = $3");
    // A known player gets a row back whether it was inserted or updated, so an empty answer can
    // only mean an unknown player.
    c.prepare("count_usage", "INSERT INTO usage_marks(player_id, day, kind, count) "
                             "SELECT id, $2, $3, 1 FROM players WHERE identity = $1 "
                             "ON CONFLICT (player_id, day, kind) DO UPDATE SET count = usage_marks.count + 1 RETURNING 1");
    c.prepare("record_join", "INSERT INTO referral_joins(reported_ip, peer_ip, created_at) VALUES ($1, $2, $3)");
    c.prepare("content", "SELECT value FROM content WHERE key = $1");
    c.prepare("count_address", kCountAddressSql);
    c.prepare("address_count", kAddressCountSql);
    c.prepare("counted_balance", kCountedBalanceSql);
}

// Takes one of the address's allowance in this transaction: given back by its
// rollback. False when none is left.
bool countAddress(pqxx::transaction_base& t, const char* control, const AddressWindow& limit)
{
    return !t.exec_prepared("count_address", control, limit.address, limit.window, limit.limit, limit.endsAt).empty();
}

// An early look only; countAddress still decides at the end of the transaction. No row means
// nothing was counted in this window, and with a limit of 3 a count of 3 is already spent.
bool addressSpent(pqxx::transaction_base& t, const char* control, const AddressWindow& limit)
{
    const auto r = t.exec_prepared("address_count", control, limit.address, limit.window);
    return !r.empty() && r[0][0].as<std::int64_t>() >= limit.limit;
}

bool playerExists(pqxx::transaction_base& t, const PlayerKey& key)
{
    return !t.exec_prepared("player_id", identityOf(key)).empty();
}

// Nothing for an unknown player, so that callers can tell this apart from a player who merely has
// no rows in another table.
std::optional<std::int64_t> playerIdOf(pqxx::transaction_base& t, const PlayerKey& key)
{
    const auto r = t.exec_prepared("player_id", identityOf(key));
    if (r.empty())
        return std::nullopt;
    return r[0][0].as<std::int64_t>();
}

} // namespace

// The schema and the counters are made ready before any thread starts, so workers and prober find
// their tables, and a database that cannot be reached makes the constructor throw while there is
// no thread to join yet.
PostgresStore::PostgresStore(const PostgresStoreOptions& options)
    : shared_(std::make_shared<PostgresShared>()), probeEvery_(options.probeEvery)
{
    // These settings are filled in before the threads start and are read by them without a lock,
    // so they must not change afterwards.
    shared_->url = options.url;
    shared_->queueLimit = options.queueLimit;
    shared_->laneConnections = options.syncConnectionsPerThread;
    shared_->deadline = options.deadline;
    {
        auto connection = connectPostgres(shared_->url, shared_->connectTimeoutSeconds());
        migratePostgres(*connection);
        createPostgresCounters(*connection);
    }
    // A pool size of 0 still gives one worker; with none, queued jobs would only ever be answered
    // by their deadline.
    const std::size_t workers = std::max<std::size_t>(1, options.poolSize);
    for (std::size_t i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
    prober_ = std::thread([this] { probe(); });
    deadlines_.everyTick([this] { answerOverdue(); });
}

void PostgresStore::answerOverdue()
{
    // Jobs wait in the order they came, each with the same allowance.
    std::vector<Queued> overdue;
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        // The deadlines rise from front to back, so the loop can stop at the first job that still
        // has time. Jobs with different allowances in one queue would break this.
        while (!jobs_.empty() && jobs_.front().deadline <= now) {
            overdue.push_back(std::move(jobs_.front()));
            jobs_.pop_front();
        }
    }
    // Run after the lock is let go, since a reply that submits more work takes the same mutex.
    // Without a connection the job answers a database error and touches nothing else.
    for (auto& queued : overdue)
        queued.job(nullptr, queued.deadline);
}

PostgresStore::~PostgresStore() { close(); }

// Sets the stop flag under the lock, wakes everyone, then joins. The workers finish the queue
// before they end, so accepted jobs still get their reply, and this call can last as long as those
// jobs do.
void PostgresStore::close()
{
    {
        std::lock_guard lock(mutex_);
        // Makes a second call harmless, such as the destructor's after an explicit close.
        if (stopping_ && workers_.empty())
            return;
        stopping_ = true;
    }
    shared_->stopping = true;
    shared_->stopConnecting();
    wake_.notify_all();
    probeWake_.notify_all();
    // Taken out before the workers are joined: from here on it is the workers that empty the
    // queue.
    deadlines_.everyTick(nullptr);
    for (auto& worker : workers_)
        if (worker.joinable())
            worker.join();
    // Cleared so that the test at the top recognises a finished close.
    workers_.clear();
    if (prober_.joinable())
        prober_.join();
}

std::string PostgresStore::metricsText() const
{
    // The figures are loaded one after the other without a lock, so under load they can differ by
    // the jobs and connections in progress at that moment.
    return fmt::format("# HELP zorvane_store_jobs_total Database jobs answered (committed or refused).\n"
                       "# TYPE zorvane_store_jobs_total counter\n"
                       "zorvane_store_jobs_total {}\n"
                       "# HELP zorvane_store_errors_total Database jobs that failed with a database error.\n"
                       "# TYPE zorvane_store_errors_total counter\n"
                       "zorvane_store_errors_total {}\n"
                       "# HELP zorvane_store_connects_total Connections made to the database.\n"
                       "# TYPE zorvane_store_connects_total counter\n"
                       "zorvane_store_connects_total {}\n"
                       "# HELP zorvane_store_connect_failures_total Connection attempts that failed.\n"
                       "# TYPE zorvane_store_connect_failures_total counter\n"
                       "zorvane_store_connect_failures_total {}\n"
                       "# HELP zorvane_store_connections Open connections of the pool.\n"
                       "# TYPE zorvane_store_connections gauge\n"
                       "zorvane_store_connections {}\n",
                       shared_->done.load(), shared_->failed.load(), shared_->connects.load(),
                       shared_->connectFailures.load(), shared_->connected.load());
}

// Reads flags only and never waits for the database, so it can be asked often. The widest trouble
// is named first: an unreachable database is reported as that, even when writes fail too.
StoreHealth PostgresStore::health() const
{
    const bool healthy = shared_->reachable.load() && shared_->answering.load() && shared_->writable.load();
    // The exchange lets only the first of many callers wake the prober; the others find the flag
    // already set until the prober clears it.
    if (!healthy && !probeNow_.exchange(true))
        // Asked while unhealthy: look again now rather than at the next round.
        probeWake_.notify_all();
    if (!shared_->reachable.load())
        return StoreHealth{false, "the database cannot be reached"};
    if (!shared_->answering.load())
        return StoreHealth{false, "the database does not answer"};
    if (!shared_->writable.load())
        return StoreHealth{false, "writes to the database fail"};
    return {};
}

// Runs on a thread and a connection of its own, so its verdict does not depend on a free worker.
// Each round ends with either all three health flags set or the connection dropped.
void PostgresStore::probe()
{
    // A write that every primary can take and no standby can (an identifier
    // for the transaction; it flushes nothing to disk), in a session that
    // does not refuse writes.
    std::unique_ptr<pqxx::connection> connection;
    std::string lastProblem;
    constexpr int kPruneEvery = 600;
    // Starts at 1 so that the first good round prunes; after that every 600th good round does.
    // With a round each second, that would be once in ten minutes.
    int untilPrune = 1;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // mutex_ is also the queue's lock, so it must not be held during a database call: no
        // request could be queued or taken meanwhile.
        lock.unlock();
        std::string problem;
        const auto writesBefore = shared_->writesDone.load();
        try {
            if (!connection) {
                connection = connectPostgres(shared_->url, shared_->connectTimeoutSeconds());
                shared_->connectedNow();
            }
            // Puts the same limit on the probe as on a request, so a database that accepts
            // connections but no longer answers is noticed too. The pruning below falls under the
            // same limit.
            DeadlineGuard guard(deadlines_, connection->sock(), Clock::now() + shared_->deadline);
            {
                pqxx::nontransaction t(*connection);
                const auto r = t.exec("SELECT txid_current(), current_setting('transaction_read_only')");
                // Catches a server that answers but whose sessions are set to read-only; a standby
                // already fails the statement itself, which ends in the handler below.
                if (r[0][1].as<std::string>() == "on")
                    problem = "the database refuses writes (read-only)";
            }
            if (problem.empty() && --untilPrune == 0) {
                untilPrune = kPruneEvery;
                pruneAddressCounts(*connection);
            }
            if (guard.disarm())
                problem = "the database did not answer in time";
        } catch (const std::exception& error) {
            problem = error.what();
        }
        if (problem.empty()) {
            // One good round shows that the database can be reached, answers and takes writes, so
            // it also clears flags that a worker had set to false.
            shared_->writable = true;
            shared_->answering = true;
            shared_->reachable = true;
            if (!lastProblem.empty())
                spdlog::info("the database takes writes again");
        } else {
            // The next round connects anew, so it can find another server after a failover instead
            // of asking the old session again.
            connection.reset();
            // Unless a request's write succeeded meanwhile: then the
            // database came back while this one waited.
            if (shared_->writesDone.load() == writesBefore)
                shared_->writable = false;
            // Logged only on the change from good to bad, and above only on the way back, so a
            // long outage does not fill the log.
            if (lastProblem.empty())
                spdlog::error("the database does not take writes: {}", problem);
        }
        lastProblem = problem;
        lock.lock();
        // probeNow_ is part of the condition, so a request from health() that came while the round
        // was running starts the next one at once.
        probeWake_.wait_for(lock, probeEvery_, [this] { return stopping_ || probeNow_.load(); });
        // Cleared before the next round, not after it, so a request made during that round is kept
        // for another.
        probeNow_ = false;
    }
}

// Either queues the job or calls refuse on the caller's own thread, never both. The refusal runs
// outside the lock, since it calls the reply.
void PostgresStore::submit(Job job, const std::function<void()>& refuse)
{
    bool accepted = false;
    {
        std::lock_guard lock(mutex_);
        // A limit of 2 lets in two waiting jobs and refuses the third; jobs already in a worker's
        // hands do not count.
        if (!stopping_ && jobs_.size() < shared_->queueLimit) {
            // The allowance runs from here, so time spent in the queue is taken from the time left
            // for the database.
            jobs_.push_back(Queued{std::move(job), Clock::now() + shared_->deadline});
            accepted = true;
        }
    }
    // Woken after the lock is let go, so the worker does not wake only to
    // wait for it: every request passes through here.
    if (accepted)
        wake_.notify_one();
    else
        refuse();
}

// Each worker owns one connection and opens it when the first job is waiting, not at the start. It
// alone uses that connection, so the statements need no lock around them.
void PostgresStore::work()
{
    // While the database is away, the jobs between two tries are answered at
    // once (with no connection).
    std::unique_ptr<pqxx::connection> connection;
    Reconnection reconnection;
    for (;;) {
        Queued queued;
        {
            std::unique_lock lock(mutex_);
            // Awake with an empty queue means the store is stopping, and only then does the loop
            // end.
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Jobs accepted before the stop are still done.
            if (jobs_.empty())
                break;
            if (connection && idleConnectionClosed(connection->sock())) {
                // Closed by the server while it sat idle (a restart): replaced
                // before a job uses it.
                spdlog::info("a database connection was closed while idle; it is replaced");
                connection.reset();
                --shared_->connected;
            }
            // Taken before the connection attempt and handed on to failed(): a connection that
            // another thread makes while this attempt is failing then counts as newer and ends the
            // pause early.
            const auto now = Clock::now();
            if (!connection && reconnection.due(*shared_, now)) {
                // Connected with no job in hand: what waits meanwhile stays in
                // the queue, for another worker or for its deadline.
                lock.unlock();
                try {
                    connection = connectPostgres(shared_->url, shared_->connectTimeoutSeconds());
                    // Part of the same attempt: a connection on which the statements cannot be
                    // prepared is dropped and counted as a failed one.
                    declareStatements(*connection);
                    reconnection.made(*shared_);
                } catch (const std::exception& error) {
                    connection.reset();
                    reconnection.failed(*shared_, error.what(), now);
                }
                // The lock was let go, so the queue may have changed; the loop waits and looks
                // again instead of taking the front job unseen. After a failed attempt the next
                // pass, if no retry is due yet, takes the job without a connection.
                continue;
            }
            queued = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // A false answer means the connection is no longer fit for use. The gauge goes down only
        // here, when an idle connection is replaced and at the end, once for each made().
        if (!queued.job(connection.get(), queued.deadline) && connection) {
            connection.reset();
            --shared_->connected;
            shared_->reachable = false;
        }
    }
    if (connection)
        --shared_->connected;
}

// Builds the job around an operation that runs later on a worker's thread, so the operation must
// hold copies of its arguments, not references to the caller's. The operation opens and ends its
// own transaction; what it throws becomes a database error for the caller.
template <class T, class Op>
void PostgresStore::run(Op op, Reply<T> reply, Access access)
{
    auto job = [this, op = std::move(op), reply, access](pqxx::connection* connection, Clock::time_point deadline) {
        // Covers a worker without a connection, an overdue job and one whose time ran out just
        // before it was taken. It returns true because the connection, if there is one, was not
        // used.
        if (!connection || Clock::now() >= deadline) {
            ++shared_->failed;
            reply(databaseError<T>());
            return true;
        }
        // Stays empty when the operation throws, and an empty result is what turns into the
        // database error further down.
        std::optional<Result<T>> result;
        bool healthy = true;
        // Armed around the whole operation, its commit included, with only the time the job has
        // left after waiting.
        DeadlineGuard guard(deadlines_, connection->sock(), deadline);
        try {
            result.emplace(op(*connection));
        } catch (const pqxx::broken_connection& error) {
            healthy = false;
            spdlog::error("database connection lost: {}", error.what());
        } catch (const pqxx::in_doubt_error& error) {
            // The commit may or may not have happened: the answer cannot say
            // either, so it is an internal error and the ledger decides.
            healthy = false;
            spdlog::error("database commit in doubt: {}", error.what());
        } catch (const pqxx::sql_error& error) {
            // A server that became a standby (a failover) keeps the session
            // but refuses every write: the connection goes, and the next one
            // finds the primary.
            healthy = connection->is_open() && error.sqlstate() != kReadOnlySqlState;
            spdlog::error("database statement failed: {}", error.what());
        } catch (const std::exception& error) {
            // Covers errors that are not the database's own, such as a value that does not
            // convert; the connection is kept as long as it is open.
            healthy = connection->is_open();
            spdlog::error("database statement failed: {}", error.what());
        }
        // A refusal such as "not enough coins" counts too, since the statement ran. This has to
        // come before the deadline check: wroteOnce() may set answering to true, and an overrun
        // must be able to set it back to false.
        if (result && access == Access::write)
            shared_->wroteOnce();
        if (guard.disarm()) {
            // Cut at its deadline: whatever it answered, the connection is gone.
            spdlog::error("the database did not answer within {} ms; the connection is replaced",
                          shared_->deadline.count());
            shared_->answering = false;
            healthy = false;
            result.reset();
        }
        ++shared_->done;
        if (!result) {
            ++shared_->failed;
            result.emplace(databaseError<T>());
        }
        // Runs on the thread that runs the job, so a slow reply keeps this worker and its
        // connection from the next job.
        reply(std::move(*result));
        return healthy;
    };
    // The reply is held by both the job and the refusal; submit() uses one or the other, so a
    // refused call is answered as busy at once.
    submit(std::move(job), [reply] { reply(Result<T>::fail(Failure::busy, "server busy")); });
}

// A nontransaction sends each statement on its own, with no BEGIN or COMMIT around it. That is
// enough here and wherever a single statement makes the whole change.
void PostgresStore::fetchProfile(const PlayerKey& key, Reply<Profile> reply)
{
    run<Profile>(
        [key](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            const auto r = t.exec_prepared("fetch_profile", identityOf(key));
            if (r.empty())
                return unknownPlayer<Profile>();
            const auto& row = r[0];
            return Result<Profile>::success(Profile{row[0].as<std::int64_t>(), row[1].as<std::int64_t>(),
                                                    row[2].as<std::int64_t>(), row[3].as<std::int64_t>(),
                                                    row[4].as<std::int64_t>()});
        },
        std::move(reply), Access::read);
}

// The address count, the player and the first ledger row are one transaction. Each return before
// the commit leaves the transaction object to roll everything back.
void PostgresStore::createProfile(const NewPlayer& player, Reply<CreateOutcome> reply)
{
    run<CreateOutcome>(
        [player](pqxx::connection& c) {
            pqxx::work t(c);
            // Counted first: a refused creation (or one of a player that
            // exists) rolls the count back with the rest.
            if (player.creations.limit > 0 && !countAddress(t, "profile", player.creations))
                return tooManyRequests<CreateOutcome>();
            const auto& a = player.allowances;
            // The row that comes back carries the new player's id, which the ledger entry below
            // needs.
            const auto created = t.exec_prepared("create_player", identityOf(player.key), player.referralCode,
                                                 player.startingBalance, a.spin, a.luckySpin, a.scratch, a.daily, a.math,
                                                 a.watch, player.today, player.now);
            if (created.empty()) {
                // Either this identifier exists, or another one that agrees up to its '@' holds the code.
                const bool exists = playerExists(t, player.key);
                // An existing player is a success with an outcome of its own, so a repeated
                // creation is no error and leaves the balance and turns as they are.
                if (exists)
                    return Result<CreateOutcome>::success(CreateOutcome::exists);
                return Result<CreateOutcome>::fail(Failure::conflict, "referral code already in use");
            }
            // A start balance of 0 gets no ledger row. Otherwise amount and balance after are the
            // same number, as the player began with nothing.
            if (player.startingBalance > 0)
                t.exec_prepared("append_ledger", created[0][0].as<std::int64_t>(), player.startingBalance, ledger::kStart,
                                player.startingBalance, player.now);
            t.commit();
            return Result<CreateOutcome>::success(CreateOutcome::created);
        },
        std::move(reply));
}

// Answers the stored marker as it stands; it neither compares it with today nor renews any turns.
void PostgresStore::fetchDay(const PlayerKey& key, Reply<std::string> reply)
{
    run<std::string>(
        [key](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            const auto r = t.exec_prepared("fetch_day", identityOf(key));
            if (r.empty())
                return unknownPlayer<std::string>();
            return Result<std::string>::success(r[0][0].as<std::string>());
        },
        std::move(reply), Access::read);
}

// Renews the turns at most once for a given day. With a marker of another day the counts are set
// to the allowances and the marker to today; a second call for the same day changes nothing and
// answers the turns left. Coins are never changed here.
void PostgresStore::resetDay(const PlayerKey& key, const TurnAllowances& allowances, const std::string& today,
                             Reply<DayCounts> reply)
{
    run<DayCounts>(
        [key, a = allowances, today](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            // The order of the arguments follows the numbers in the statement: the six allowances
            // are $2 to $7, and today is $8, both the new marker and the one compared with.
            auto r = t.exec_prepared("reset_day", identityOf(key), a.spin, a.luckySpin, a.scratch, a.daily, a.math,
                                     a.watch, today);
            // No renewal was due, perhaps because a reset at the same moment
            // made it: the update waited for that one's commit, and this
            // statement, with a snapshot of its own, reads what it left.
            if (r.empty())
                r = t.exec_prepared("day_counts", identityOf(key));
            if (r.empty())
                return unknownPlayer<DayCounts>();
            const auto& row = r[0];
            return Result<DayCounts>::success(DayCounts{row[0].as<std::int64_t>(), row[1].as<std::int64_t>(),
                                                        row[2].as<std::int64_t>(), row[3].as<std::int64_t>()});
        },
        std::move(reply));
}

// Sets the marker alone and leaves the turns untouched, so a resetDay for the same day afterwards
// finds nothing to renew.
void PostgresStore::syncDay(const PlayerKey& key, const std::string& today, Reply<Done> reply)
{
    run<Done>(
        [key, today](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            // The update has no condition besides the identity, and PostgreSQL counts a row even
            // when its value stays the same, so 0 can only mean an unknown player.
            if (t.exec_prepared("sync_day", identityOf(key), today).affected_rows() == 0)
                return unknownPlayer<Done>();
            return Result<Done>::success({});
        },
        std::move(reply));
}

void PostgresStore::balance(const PlayerKey& key, Reply<std::int64_t> reply)
{
    run<std::int64_t>(
        [key](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            const auto r = t.exec_prepared("balance", identityOf(key));
            if (r.empty())
                return unknownPlayer<std::int64_t>();
            return Result<std::int64_t>::success(r[0][0].as<std::int64_t>());
        },
        std::move(reply), Access::read);
}

// Takes one of two ways: on an I/O thread with lane connections the sync is driven there,
// otherwise it becomes a job for the workers.
void PostgresStore::addCoins(const PlayerKey& key, const CoinSync& sync, Reply<std::int64_t> reply)
{
    if (shared_->laneConnections > 0 && thisThreadIoContext) {
        // The shared state is passed as a shared pointer, because a lane may still hold a
        // connection after the store itself is gone.
        syncOnThisThread(*thisThreadIoContext, shared_, key, sync, std::move(reply));
        return;
    }
    run<std::int64_t>(
        [key, sync](pqxx::connection& c) {
            // One statement: the balance, the day's earnings and the ledger row
            // change together, in the database, however many servers sync the
            // same player; two syncs of one player cannot both pass the ceiling.
            pqxx::nontransaction t(c);
            const auto r =
                t.exec_prepared("add_coins", identityOf(key), sync.amount, largestBalanceBefore(sync.amount), sync.today,
                                sync.dailyCeiling, sync.now, sync.syncRate.window, sync.syncRate.limit);
            // The statement answers a row for a refusal as well, with a null balance in it, so the
            // first row can be read without a test.
            if (const auto balance = r[0][0].as<std::optional<std::int64_t>>())
                return Result<std::int64_t>::success(*balance);
            // Kept from the first statement, because the second one reads only the player's
            // figures and knows nothing of the rate count.
            const bool counted = r[0][1].as<bool>();
            // Refused: only the reason is read here, the refusal itself changed nothing.
            const auto row = t.exec_prepared("sync_refusal", identityOf(key), sync.today);
            if (row.empty())
                return unknownPlayer<std::int64_t>();
            // The last fact says that the rate limit was the reason. It needs a limit above 0,
            // since without one "not counted" says nothing about the rate.
            return refusedCoinSync(sync, CoinSyncFacts{row[0][0].as<std::int64_t>(), row[0][1].as<std::int64_t>(),
                                                       sync.syncRate.limit > 0 && !counted});
        },
        std::move(reply));
}

void PostgresStore::countedBalance(const PlayerKey& key, const RateWindow& syncRate, Reply<std::int64_t> reply)
{
    // Without a limit there is nothing to count, so this becomes the plain read, which does not
    // count as a write either.
    if (syncRate.limit <= 0)
        return balance(key, std::move(reply));
    run<std::int64_t>(
        [key, syncRate](pqxx::connection& c) {
            // Only the count changes, in a table that is not logged: the
            // commit waits for no flush.
            pqxx::nontransaction t(c);
            const auto r = t.exec_prepared("counted_balance", identityOf(key), syncRate.window, syncRate.limit);
            if (r.empty())
                return unknownPlayer<std::int64_t>();
            // The row carries the balance even when the call was not counted, so this test must
            // come before the balance is answered.
            if (!r[0][1].as<bool>())
                return tooManyRequests<std::int64_t>();
            return Result<std::int64_t>::success(r[0][0].as<std::int64_t>());
        },
        std::move(reply));
}

void PostgresStore::turnsLeft(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply)
{
    run<std::int64_t>(
        [key, activity](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            // The statement name is put together from the column name and has to match the
            // spelling used in declareStatements.
            const auto r = t.exec_prepared(std::string("turns_") + columnOf(activity), identityOf(key));
            if (r.empty())
                return unknownPlayer<std::int64_t>();
            return Result<std::int64_t>::success(r[0][0].as<std::int64_t>());
        },
        std::move(reply), Access::read);
}

// Answers the turns left after this one: with 3 left it answers 2, and taking the last one answers
// 0, which is a success and not a refusal.
void PostgresStore::takeTurn(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply)
{
    run<std::int64_t>(
        [key, activity](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            const auto r = t.exec_prepared(std::string("take_") + columnOf(activity), identityOf(key));
            if (!r.empty())
                return Result<std::int64_t>::success(r[0][0].as<std::int64_t>());
            // No row can mean an unknown player or a count of 0; only this second look tells them
            // apart, and it changes nothing.
            if (!playerExists(t, key))
                return unknownPlayer<std::int64_t>();
            return Result<std::int64_t>::fail(Failure::noneLeft, "no turn left");
        },
        std::move(reply));
}

// Answers the balance after the withdrawal. When the statement gives no row, the reads below only
// choose which refusal to name; the coins were not touched.
void PostgresStore::withdraw(const PlayerKey& key, const WithdrawalRequest& request, Reply<std::int64_t> reply)
{
    run<std::int64_t>(
        [key, request](pqxx::connection& c) {
            // The balance test, the withdrawal and its ledger row in one statement:
            // two withdrawals at once can never both take the same coins.
            pqxx::nontransaction t(c);
            const auto r = t.exec_prepared("withdraw", identityOf(key), request.points, request.method,
                                           request.destination, request.today, request.now);
            if (!r.empty())
                return Result<std::int64_t>::success(r[0][0].as<std::int64_t>());
            if (!playerExists(t, key))
                return unknownPlayer<std::int64_t>();
            // Looked up before "not enough coins" is answered, so a player on hold is told of the
            // hold whatever the balance is.
            if (!t.exec_params("SELECT 1 FROM player_holds h JOIN players p ON p.id = h.player_id WHERE p.identity = $1",
                               identityOf(key))
                     .empty())
                return Result<std::int64_t>::fail(Failure::conflict, kWithdrawalsOnHold);
            return Result<std::int64_t>::fail(Failure::conflict, "not enough coins");
        },
        std::move(reply));
}

// The player is looked up first, so that an unknown player is an error while one without
// withdrawals gets an empty list. Newest come first, at most LIMIT of them.
void PostgresStore::recentWithdrawals(const PlayerKey& key, int limit, Reply<std::vector<WithdrawalEntry>> reply)
{
    run<std::vector<WithdrawalEntry>>(
        [key, limit](pqxx::connection& c) {
            using Entries = std::vector<WithdrawalEntry>;
            pqxx::nontransaction t(c);
            const auto player = playerIdOf(t, key);
            if (!player)
                return unknownPlayer<Entries>();
            Entries entries;
            for (const auto& row : t.exec_prepared("recent_withdrawals", *player, limit))
                entries.push_back(WithdrawalEntry{row[0].as<std::int64_t>(), row[1].as<std::string>(),
                                                  row[2].as<std::string>()});
            return Result<Entries>::success(std::move(entries));
        },
        std::move(reply), Access::read);
}

// The checks go from cheap reads to locked ones, and the commit comes last. Every refusal on the
// way returns without it, so a credit or a referral already written is undone with the rest.
void PostgresStore::redeemReferral(const PlayerKey& key, const Redemption& redemption, Reply<Done> reply)
{
    run<Done>(
        [key, redemption](pqxx::connection& c) {
            pqxx::work t(c);
            const auto player = playerIdOf(t, key);
            if (!player)
                return unknownPlayer<Done>();
            const auto& perAddress = redemption.acceptedCodes;
            if (perAddress.limit > 0 && addressSpent(t, "redemption", perAddress))
                return tooManyRequests<Done>();
            const auto owner = t.exec_prepared("referrer", redemption.canonicalCode);
            if (owner.empty())
                return Result<Done>::fail(Failure::notFound, "unknown code");
            const auto referrer = owner[0][0].as<std::int64_t>();
            // Comes before the locks and credits, which expect two different players; otherwise
            // one player would collect both rewards.
            if (referrer == *player)
                return Result<Done>::fail(Failure::conflict, "that is your own code");
            // Both rows locked in id order, so two players redeeming each
            // other's code at once wait for each other instead of deadlocking.
            t.exec_prepared("lock_two", *player, referrer);
            // Asked after the lock, so when the same player redeems twice at once, the second call
            // waits and then sees the first one's committed referral.
            if (!t.exec_prepared("has_redeemed", *player).empty())
                return Result<Done>::fail(Failure::conflict, "a code was already redeemed");
            // Counted under the referrer's row lock, so concurrent redemptions
            // of one code cannot pass the limit together.
            if (redemption.perCodeDailyLimit > 0 &&
                t.exec_prepared("redeemed_today", referrer, redemption.today)[0][0].as<std::int64_t>() >=
                    redemption.perCodeDailyLimit)
                return Result<Done>::fail(Failure::limited, "too many requests");
            // The conflict clause is a second guard: should a referral for this player exist after
            // all, no row comes back and nothing is paid.
            if (t.exec_prepared("record_referral", *player, referrer, redemption.canonicalCode, redemption.now,
                                redemption.today, redemption.address)
                    .empty())
                return Result<Done>::fail(Failure::conflict, "a code was already redeemed");
            // A reward of 0 still records the referral, but changes no balance and writes no
            // ledger row.
            if (redemption.reward > 0) {
                // With a reward of 100 the ceiling is 9223372036854775707: a player at exactly
                // that balance ends on the largest value, and one coin more is refused. If either
                // credit is refused, neither player is paid.
                const std::int64_t ceiling = kMaxCoins - redemption.reward;
                if (t.exec_prepared("credit", *player, redemption.reward, ceiling, ledger::kReferral, redemption.now).empty() ||
                    t.exec_prepared("credit", referrer, redemption.reward, ceiling, ledger::kReferralBonus, redemption.now)
                        .empty())
                    return Result<Done>::fail(Failure::conflict, "balance limit reached");
            }
            // Taken last, under the address's row lock until the commit: two
            // codes accepted at once from one address cannot both pass the limit.
            if (perAddress.limit > 0 && !countAddress(t, "redemption", perAddress))
                return tooManyRequests<Done>();
            t.commit();
            return Result<Done>::success({});
        },
        std::move(reply));
}

// Answers the visits that were left before this one, so 0 means that none was available and any
// higher number includes the visit just used.
void PostgresStore::useTaskVisit(const PlayerKey& key, const TaskVisit& visit, Reply<std::int64_t> reply)
{
    run<std::int64_t>(
        [key, visit](pqxx::connection& c) {
            pqxx::work t(c);
            const auto player = playerIdOf(t, key);
            if (!player)
                return unknownPlayer<std::int64_t>();
            // Run each time, whether or not the row exists, so the locked read that follows finds
            // a row and can take its first field without a test.
            t.exec_prepared("task_row", *player, visit.task, visit.today, visit.acoin, visit.now);
            // The row stays locked until the commit: two quick taps on two
            // servers use one visit each, in turn.
            const auto used = t.exec_prepared("task_used", *player, visit.task, visit.today)[0][0].as<std::int64_t>();
            // With an allowance of 3 and 1 used, 2 are left: the count goes to 2 and the answer is
            // 2. If the allowance was lowered below what is used, the difference is negative and
            // is raised to 0.
            const std::int64_t left = std::max<std::int64_t>(0, visit.allowance - used);
            // With none left it adds 0, so the count stays, but the last acoin and the time are
            // still updated.
            t.exec_prepared("task_use", *player, visit.task, visit.today, left > 0 ? 1 : 0, visit.acoin, visit.now);
            t.commit();
            return Result<std::int64_t>::success(left);
        },
        std::move(reply));
}

// Counts one more of this kind for the player and day, starting the row at 1. The add is done in
// the database, so calls at the same moment do not lose a count.
void PostgresStore::countUsage(const PlayerKey& key, UsageKind kind, const std::string& today, Reply<Done> reply)
{
    run<Done>(
        [key, kind, today](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            if (t.exec_prepared("count_usage", identityOf(key), today, kind == UsageKind::seen ? "seen" : "impression")
                    .empty())
                return unknownPlayer<Done>();
            return Result<Done>::success({});
        },
        std::move(reply));
}

// Stores the two addresses as they were given, with no player attached, so there is no unknown
// player to report.
void PostgresStore::recordJoin(const JoinRecord& join, Reply<Done> reply)
{
    run<Done>(
        [join](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            t.exec_prepared("record_join", join.reportedIp, join.peerIp, join.now);
            return Result<Done>::success({});
        },
        std::move(reply));
}

// Writes the whole batch in one transaction: if one entry fails, none is stored, and the caller
// gets a single error for all of them. An empty batch commits nothing and succeeds.
void PostgresStore::countRefusals(const std::vector<RefusalCount>& counts, std::int64_t now, Reply<Done> reply)
{
    run<Done>(
        [counts, now](pqxx::connection& c) {
            pqxx::work t(c);
            for (const auto& count : counts) {
                const char* control = controlName(count.control);
                // The first key that is present decides: the address, then the identity, then the
                // referral code. An entry with both an address and an identity is therefore
                // counted for the address only.
                if (!count.address.empty())
                    t.exec_prepared("address_refusal", count.day, count.address, control, count.count, now);
                else if (count.identity)
                    t.exec_prepared("player_refusal_by_identity", count.day,
                                    pqxx::binarystring(count.identity->data(), count.identity->size()), control,
                                    count.count, now);
                else
                    t.exec_prepared("player_refusal_by_code", count.day, count.referralCode, control, count.count, now);
            }
            t.commit();
            return Result<Done>::success({});
        },
        std::move(reply));
}

// A stored value wins over the built-in default, even when it is empty or its key is not among the
// known ones.
void PostgresStore::content(const std::string& key, Reply<std::string> reply)
{
    run<std::string>(
        [key](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            const auto r = t.exec_prepared("content", key);
            if (!r.empty())
                return Result<std::string>::success(r[0][0].as<std::string>());
            // A known key that was never stored still succeeds with its default; only a key that
            // is neither stored nor known is not found.
            if (const auto* known = findContentKey(key))
                return Result<std::string>::success(std::string(known->defaultValue));
            return Result<std::string>::fail(Failure::notFound, "unknown content");
        },
        std::move(reply), Access::read);
}

} // namespace zorvane::server
