#include "store/PostgresSyncLanes.hpp"

#include "store/CoinSyncRule.hpp"
#include "store/PostgresDeadline.hpp"
#include "store/PostgresSchema.hpp"
#include "store/StoreFailures.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <libpq-fe.h>
#include <spdlog/spdlog.h>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane::server {

const char* const kAddCoinsSql =
    "WITH counted AS (INSERT INTO sync_counts AS s (player_id, minute, count) "
    "SELECT id, $7::bigint, 1 FROM players WHERE identity = $1 AND $8::bigint > 0 "
    "ON CONFLICT (player_id) DO UPDATE SET minute = excluded.minute, "
    "count = CASE WHEN s.minute = excluded.minute THEN s.count + 1 ELSE 1 END "
    "WHERE s.minute <> excluded.minute OR s.count < $8::bigint RETURNING 1), "
    "changed AS (UPDATE players SET coins = coins + $2::bigint, "
    "earned_day = CASE WHEN $5::bigint > 0 THEN $4 ELSE earned_day END, "
    "earned_coins = CASE WHEN $5::bigint > 0 "
    "THEN (CASE WHEN earned_day = $4 THEN earned_coins ELSE 0 END) + $2::bigint ELSE earned_coins END "
    "WHERE identity = $1 AND coins <= $3::bigint AND ($5::bigint <= 0 OR "
    "(CASE WHEN earned_day = $4 THEN earned_coins ELSE 0 END) <= $5::bigint - $2::bigint) "
    "AND ($8::bigint <= 0 OR EXISTS (SELECT 1 FROM counted)) RETURNING id, coins), "
    "logged AS (INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) "
    "SELECT id, $2::bigint, 'sync', coins, $6::bigint FROM changed RETURNING balance_after) "
    "SELECT (SELECT balance_after FROM logged), EXISTS (SELECT 1 FROM counted)";

const char* const kSyncRefusalSql = "SELECT coins, CASE WHEN earned_day = $2 THEN earned_coins ELSE 0 END "
                                    "FROM players WHERE identity = $1";

namespace {

namespace asio = boost::asio;

struct SyncJob {
    std::string identity;
    std::string amount;
    std::string ceiling;
    std::string today;
    std::string dailyCeiling;
    std::string now;
    std::string minute;
    std::string rateLimit;
    CoinSync sync;         // what a refusal is told from
    bool counted = false;  // counted against the sync rate (within it)
    std::chrono::steady_clock::time_point deadline;
    Reply<std::int64_t> reply;
};

std::optional<std::int64_t> integerOf(const PGresult* result, int column)
{
    if (PQgetisnull(result, 0, column))
        return std::nullopt;
    const char* text = PQgetvalue(result, 0, column);
    const char* end = text + PQgetlength(result, 0, column);
    std::int64_t value = 0;
    if (std::from_chars(text, end, value).ec != std::errc())
        return std::nullopt;
    return value;
}

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// A connection made, its session limits set and the sync's statements
// prepared; or the reason it could not be.
struct Attempt {
    PGconn* connection = nullptr;
    std::string error;
};

Attempt connectNow(const std::string& url, int connectTimeoutSeconds)
{
    PGconn* c = PQconnectdb(postgresConnectUrl(url, connectTimeoutSeconds).c_str());
    auto fail = [&c](std::string what) {
        if (c)
            PQfinish(c);
        while (!what.empty() && (what.back() == '\n' || what.back() == ' '))
            what.pop_back();
        return Attempt{nullptr, std::move(what)};
    };
    if (!c)
        return fail("out of memory");
    if (PQstatus(c) != CONNECTION_OK)
        return fail(PQerrorMessage(c));
    auto ok = [c](PGresult* result) {
        const ResultPtr held(result);
        return result && PQresultStatus(result) == PGRES_COMMAND_OK;
    };
    if (!ok(PQexec(c, kPostgresSessionSetup)) || !ok(PQprepare(c, "add_coins", kAddCoinsSql, 8, nullptr)) ||
        !ok(PQprepare(c, "sync_refusal", kSyncRefusalSql, 2, nullptr)))
        return fail(PQerrorMessage(c));
    if (PQsetnonblocking(c, 1) != 0)
        return fail(PQerrorMessage(c));
    return Attempt{c, {}};
}

class Lane;

// One connection of a lane, with the sync it is running, if any.
struct LaneConnection {
    PGconn* pg = nullptr;
    std::unique_ptr<asio::posix::stream_descriptor> socket;
    std::optional<SyncJob> job;
    bool refusalAsked = false;  // the second statement, reading why the first changed nothing
    ResultPtr result;
};

// The connections one I/O thread drives for one store. Everything but
// deliver() and close() runs on that thread's loop.
class Lane : public std::enable_shared_from_this<Lane> {
public:
    Lane(asio::io_context& context, std::shared_ptr<PostgresShared> shared)
        : context_(context), shared_(std::move(shared))
    {
    }

    void submit(SyncJob job)
    {
        if (shared_->stopping.load()) {
            job.reply(Result<std::int64_t>::fail(Failure::busy, "server busy"));
            return;
        }
        for (const auto& connection : connections_)
            if (!connection->job) {
                start(Connection(connection), std::move(job));
                return;
            }
        if (shared_->laneWaiting.load() >= shared_->queueLimit) {
            job.reply(Result<std::int64_t>::fail(Failure::busy, "server busy"));
            return;
        }
        ++shared_->laneWaiting;
        waiting_.push_back(std::move(job));
        watchDeadlines();
        pump();
    }

    // From the connector thread: hands a finished attempt to the loop, unless
    // the loop is gone.
    void deliver(Attempt attempt)
    {
        std::lock_guard lock(aliveMutex_);
        if (!alive_) {
            if (attempt.connection)
                PQfinish(attempt.connection);
            return;
        }
        asio::post(context_, [self = shared_from_this(), attempt = std::move(attempt)]() mutable {
            self->adopt(std::move(attempt));
        });
    }

    // The loop is being torn down; nothing runs on it any more.
    void close()
    {
        {
            std::lock_guard lock(aliveMutex_);
            alive_ = false;
        }
        for (auto& connection : connections_)
            drop(*connection);
        connections_.clear();
        shared_->laneWaiting -= waiting_.size();
        waiting_.clear();
        sweepTimer_.reset();
    }

private:
    using Connection = std::shared_ptr<LaneConnection>;

    void answer(SyncJob& job, Result<std::int64_t> result)
    {
        auto reply = std::move(job.reply);
        reply(std::move(result));
    }

    void databaseError(SyncJob& job)
    {
        ++shared_->failed;
        answer(job, ::zorvane::server::databaseError<std::int64_t>());
    }

    // Starts what waits on the free connections, asks for connections while
    // fewer are open than allowed, and answers at once what no connection can
    // take while the database is away.
    void pump()
    {
        // Starting a statement can break its connection and change the list,
        // so each search starts afresh.
        while (!waiting_.empty()) {
            Connection free;
            for (const auto& connection : connections_)
                if (!connection->job) {
                    free = connection;
                    break;
                }
            if (!free)
                break;
            auto job = std::move(waiting_.front());
            waiting_.pop_front();
            --shared_->laneWaiting;
            start(free, std::move(job));
        }
        if (waiting_.empty())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (connections_.size() + connecting_ < shared_->laneConnections && reconnection_.due(*shared_, now)) {
            ++connecting_;
            std::weak_ptr<Lane> weak = weak_from_this();
            shared_->connectLater(
                [weak, url = shared_->url, seconds = shared_->connectTimeoutSeconds()](bool stopping) {
                    auto lane = weak.lock();
                    if (!lane)
                        return;
                    lane->deliver(stopping ? Attempt{nullptr, "the server is stopping"} : connectNow(url, seconds));
                });
        }
        if (connections_.empty() && connecting_ == 0) {
            auto jobs = std::move(waiting_);
            waiting_.clear();
            shared_->laneWaiting -= jobs.size();
            for (auto& job : jobs)
                databaseError(job);
        }
    }

    void adopt(Attempt attempt)
    {
        --connecting_;
        if (!attempt.connection) {
            // A lane with no connection answers its waiting syncs at once (pump).
            reconnection_.failed(*shared_, attempt.error, std::chrono::steady_clock::now());
            pump();
            return;
        }
        reconnection_.made(*shared_);
        auto connection = std::make_shared<LaneConnection>();
        connection->pg = attempt.connection;
        connection->socket = std::make_unique<asio::posix::stream_descriptor>(context_, PQsocket(attempt.connection));
        connections_.push_back(std::move(connection));
        pump();
    }

    void start(Connection connection, SyncJob job)
    {
        if (idleConnectionClosed(PQsocket(connection->pg))) {
            // Closed by the server while it sat idle (a restart): the sync
            // waits for another connection instead of failing on this one.
            spdlog::info("a database connection was closed while idle; it is replaced");
            remove(connection);
            ++shared_->laneWaiting;
            waiting_.push_front(std::move(job));
            pump();
            return;
        }
        connection->job.emplace(std::move(job));
        watchDeadlines();
        connection->refusalAsked = false;
        connection->result.reset();
        auto& j = *connection->job;
        const char* values[] = {j.identity.data(),     j.amount.c_str(), j.ceiling.c_str(), j.today.c_str(),
                                j.dailyCeiling.c_str(), j.now.c_str(),    j.minute.c_str(),  j.rateLimit.c_str()};
        const int lengths[] = {static_cast<int>(j.identity.size()), 0, 0, 0, 0, 0, 0, 0};
        const int formats[] = {1, 0, 0, 0, 0, 0, 0, 0};
        if (!PQsendQueryPrepared(connection->pg, "add_coins", 8, values, lengths, formats, 0)) {
            broken(connection);
            return;
        }
        flush(connection);
    }

    void askRefusal(Connection connection)
    {
        connection->refusalAsked = true;
        connection->result.reset();
        auto& j = *connection->job;
        const char* values[] = {j.identity.data(), j.today.c_str()};
        const int lengths[] = {static_cast<int>(j.identity.size()), 0};
        const int formats[] = {1, 0};
        if (!PQsendQueryPrepared(connection->pg, "sync_refusal", 2, values, lengths, formats, 0)) {
            broken(connection);
            return;
        }
        flush(connection);
    }

    // A statement this small is nearly always sent whole at once; otherwise
    // the rest goes when the socket can take it.
    void flush(Connection connection)
    {
        const int left = PQflush(connection->pg);
        if (left < 0) {
            broken(connection);
            return;
        }
        if (left > 0) {
            connection->socket->async_wait(asio::posix::stream_descriptor::wait_write,
                                           [self = shared_from_this(), connection](const boost::system::error_code& error) {
                                               if (!error)
                                                   self->flush(connection);
                                           });
            return;
        }
        awaitResult(connection);
    }

    // Takes what has arrived; waits for more only while the statement is not
    // done. A wait is only ever pending while a statement runs, so an idle
    // lane keeps no work on the loop and the loop can end.
    void awaitResult(Connection connection)
    {
        for (;;) {
            if (PQisBusy(connection->pg)) {
                connection->socket->async_wait(
                    asio::posix::stream_descriptor::wait_read,
                    [self = shared_from_this(), connection](const boost::system::error_code& error) {
                        if (error)
                            return;
                        if (!PQconsumeInput(connection->pg)) {
                            self->broken(connection);
                            return;
                        }
                        self->awaitResult(connection);
                    });
                return;
            }
            PGresult* next = PQgetResult(connection->pg);
            if (!next)
                break;
            if (!connection->result)
                connection->result.reset(next);
            else
                PQclear(next);
        }
        finished(connection);
    }

    void finished(Connection connection)
    {
        const PGresult* result = connection->result.get();
        if (!result || PQresultStatus(result) != PGRES_TUPLES_OK) {
            if (PQstatus(connection->pg) != CONNECTION_OK) {
                broken(connection);
                return;
            }
            const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
            if (state && std::string_view(state) == kReadOnlySqlState) {
                // A standby now (a failover): the next connection finds the primary.
                broken(connection);
                return;
            }
            spdlog::error("database statement failed: {}",
                          result ? PQresultErrorMessage(result) : PQerrorMessage(connection->pg));
            ++shared_->done;
            databaseError(*connection->job);
            idle(connection);
            return;
        }
        auto& job = *connection->job;
        if (!connection->refusalAsked) {
            // One row: the balance after the sync (none when it was refused),
            // and whether it was counted against the sync rate.
            if (PQntuples(result) == 1 && !PQgetisnull(result, 0, 0)) {
                const auto balance = integerOf(result, 0);
                ++shared_->done;
                shared_->wroteOnce();
                if (balance)
                    answer(job, Result<std::int64_t>::success(*balance));
                else
                    databaseError(job);
                idle(connection);
                return;
            }
            job.counted = PQntuples(result) == 1 && PQgetvalue(result, 0, 1)[0] == 't';
            // Refused: only the reason is read now, the refusal itself changed nothing.
            askRefusal(connection);
            return;
        }
        ++shared_->done;
        shared_->wroteOnce();
        if (PQntuples(result) == 0)
            answer(job, unknownPlayer<std::int64_t>());
        else
            answer(job, refusedCoinSync(job.sync, CoinSyncFacts{integerOf(result, 0).value_or(0),
                                                                integerOf(result, 1).value_or(0),
                                                                job.sync.syncRate.limit > 0 && !job.counted}));
        idle(connection);
    }

    void idle(Connection connection)
    {
        connection->job.reset();
        connection->result.reset();
        if (shared_->stopping.load() && waiting_.empty()) {
            remove(connection);
            return;
        }
        pump();
    }

    // The connection broke with a sync on it. Whether that sync committed
    // cannot be told, so it is an internal error, never tried again: the
    // ledger decides.
    void broken(Connection connection)
    {
        spdlog::error("database connection lost: {}", PQerrorMessage(connection->pg));
        lost(std::move(connection));
    }

    void lost(Connection connection)
    {
        shared_->reachable = false;
        if (connection->job) {
            ++shared_->done;
            databaseError(*connection->job);
        }
        remove(connection);
        pump();
    }

    // While anything runs or waits, a sweep a few times a second answers what
    // passed its deadline: a statement is cut with its connection, a sync
    // still waiting for one is answered. An idle lane keeps no timer.
    void watchDeadlines()
    {
        if (sweeping_)
            return;
        if (!sweepTimer_)
            sweepTimer_ = std::make_unique<asio::steady_timer>(context_);
        sweeping_ = true;
        sweepTimer_->expires_after(DeadlineWatch::kTick);
        sweepTimer_->async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            self->sweeping_ = false;
            if (!error)
                self->sweep();
        });
    }

    void sweep()
    {
        const auto now = std::chrono::steady_clock::now();
        const auto running = connections_;
        for (const auto& connection : running)
            if (connection->job && connection->job->deadline <= now) {
                spdlog::error("the database did not answer within {} ms; the connection is replaced",
                              shared_->deadline.count());
                shared_->answering = false;
                lost(connection);
            }
        while (!waiting_.empty() && waiting_.front().deadline <= now) {
            auto job = std::move(waiting_.front());
            waiting_.pop_front();
            --shared_->laneWaiting;
            databaseError(job);
        }
        const bool busy = !waiting_.empty() ||
                          std::any_of(connections_.begin(), connections_.end(), [](const auto& c) { return c->job; });
        if (busy)
            watchDeadlines();
    }

    void remove(Connection connection)
    {
        drop(*connection);
        std::erase(connections_, connection);
    }

    void drop(LaneConnection& connection)
    {
        if (connection.socket) {
            // The descriptor belongs to libpq, which closes it.
            connection.socket->release();
            connection.socket.reset();
        }
        if (connection.pg) {
            PQfinish(connection.pg);
            connection.pg = nullptr;
            --shared_->connected;
        }
    }

    asio::io_context& context_;
    std::shared_ptr<PostgresShared> shared_;
    std::vector<Connection> connections_;
    std::deque<SyncJob> waiting_;
    std::size_t connecting_ = 0;
    Reconnection reconnection_;
    std::unique_ptr<asio::steady_timer> sweepTimer_;
    bool sweeping_ = false;
    std::mutex aliveMutex_;
    bool alive_ = true;
};

// The lanes of one event loop, one per store, living as long as the loop:
// torn down with it, before its reactor.
class LaneService : public asio::io_context::service {
public:
    static asio::io_context::id id;

    explicit LaneService(asio::io_context& context) : asio::io_context::service(context) {}

    std::shared_ptr<Lane> laneFor(const std::shared_ptr<PostgresShared>& shared)
    {
        std::lock_guard lock(mutex_);
        for (auto it = lanes_.begin(); it != lanes_.end();) {
            if (it->first.expired()) {
                it = lanes_.erase(it);
                continue;
            }
            if (it->first.lock() == shared)
                return it->second;
            ++it;
        }
        auto lane = std::make_shared<Lane>(get_io_context(), shared);
        lanes_.emplace_back(shared, lane);
        return lane;
    }

private:
    void shutdown() override
    {
        std::vector<std::pair<std::weak_ptr<PostgresShared>, std::shared_ptr<Lane>>> lanes;
        {
            std::lock_guard lock(mutex_);
            lanes.swap(lanes_);
        }
        for (auto& [shared, lane] : lanes)
            lane->close();
    }

    std::mutex mutex_;
    std::vector<std::pair<std::weak_ptr<PostgresShared>, std::shared_ptr<Lane>>> lanes_;
};

asio::io_context::id LaneService::id;

} // namespace

void syncOnThisThread(asio::io_context& context, const std::shared_ptr<PostgresShared>& shared, const PlayerKey& key,
                      const CoinSync& sync, Reply<std::int64_t> reply)
{
    SyncJob job;
    job.identity.assign(reinterpret_cast<const char*>(key.identity.data()), key.identity.size());
    job.amount = std::to_string(sync.amount);
    job.sync = sync;
    job.ceiling = std::to_string(largestBalanceBefore(sync.amount));
    job.today = sync.today;
    job.dailyCeiling = std::to_string(sync.dailyCeiling);
    job.now = std::to_string(sync.now);
    job.minute = std::to_string(sync.syncRate.window);
    job.rateLimit = std::to_string(sync.syncRate.limit);
    job.deadline = std::chrono::steady_clock::now() + shared->deadline;
    job.reply = std::move(reply);
    asio::use_service<LaneService>(context).laneFor(shared)->submit(std::move(job));
}

} // namespace zorvane::server
