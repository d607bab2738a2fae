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
#include <unordered_set>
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

// No row here means the identity is unknown; otherwise finished() compares the balance with the
// job's limit to pick the reason.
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
    CoinSync sync;          // what a refusal is told from
    bool counted = false;   // counted against the sync rate (within it)
    bool answered = false;  // a batch answers its committed syncs before it reads why the others were refused
    bool alone = false;     // runs on its own statement: its batch met a row another transaction held
    std::chrono::steady_clock::time_point deadline;
    Reply<std::int64_t> reply;
};

// Reads a column of the first row, which must exist. NULL or text that does not start with a
// number in range gives no value.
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
    // Owned by whoever holds the attempt: it must be adopted by a lane or closed with PQfinish,
    // since nothing here closes it.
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

// The most syncs one transaction carries, and how far down the queue a batch
// looks past syncs of players it cannot take yet.
constexpr std::size_t kBatchLimit = 64;
constexpr std::size_t kBatchScan = 4 * kBatchLimit;

// A batch holds its players' rows until its commit, so it must never queue
// behind another transaction's row while holding them: under contention
// that chains batches into convoys, and with transactions that take rows in
// another order, into deadlocks. A batch that would wait longer than this is
// rolled back and its syncs run alone, as they would without batches.
constexpr const char* kBatchLockWait = "SET LOCAL lock_timeout = '2ms'";

// The failures of a batch that only contention with other transactions
// causes (a lock not had in time, a deadlock, a serialization failure):
// nothing of it was committed, and alone each sync would not have met them.
// A lock wait cut by the batch's lock_timeout while PostgreSQL rechecks a
// row another transaction has just updated is reported as a cancel
// ("canceling statement due to user request"), not as a lock timeout; the
// lanes cancel nothing themselves, so a cancel is that wait.
bool contention(const char* sqlState)
{
    if (!sqlState)
        return false;
    const std::string_view state(sqlState);
    return state == "55P03" || state == "40P01" || state == "40001" || state == "57014";
}

// Which statements of a batch are out, in libpq's pipeline: BEGIN, its
// lock wait, every sync and COMMIT; then, if the data refused some, the
// reads of why. Or the ROLLBACK after a statement failed.
enum class BatchRound { none, applying, explaining, rollingBack };

// One connection of a lane, with what it is running, if anything: one sync
// on its own statement, or several players' syncs in one transaction.
struct LaneConnection {
    PGconn* pg = nullptr;
    std::unique_ptr<asio::posix::stream_descriptor> socket;
    std::vector<SyncJob> jobs;  // none: idle
    std::chrono::steady_clock::time_point deadline;  // the earliest of the jobs'
    // One sync alone.
    bool refusalAsked = false;  // the second statement, reading why the first changed nothing
    ResultPtr result;
    // A batch.
    BatchRound round = BatchRound::none;
    std::size_t statements = 0;        // sent in this round
    std::vector<ResultPtr> results;    // of this round, one a statement
    ResultPtr pending;                 // the current statement's, until libpq ends it
    std::vector<std::size_t> refused;  // the jobs the data refused, in the order their reasons are read
    bool runAlone = false;             // rolled back for contention: each sync goes again on its own
};

bool sendAddCoins(PGconn* pg, const SyncJob& j)
{
    const char* values[] = {j.identity.data(),     j.amount.c_str(), j.ceiling.c_str(), j.today.c_str(),
                            j.dailyCeiling.c_str(), j.now.c_str(),    j.minute.c_str(),  j.rateLimit.c_str()};
    const int lengths[] = {static_cast<int>(j.identity.size()), 0, 0, 0, 0, 0, 0, 0};
    const int formats[] = {1, 0, 0, 0, 0, 0, 0, 0};
    return PQsendQueryPrepared(pg, "add_coins", 8, values, lengths, formats, 0) == 1;
}

bool sendRefusalRead(PGconn* pg, const SyncJob& j)
{
    const char* values[] = {j.identity.data(), j.today.c_str()};
    const int lengths[] = {static_cast<int>(j.identity.size()), 0};
    const int formats[] = {1, 0};
    return PQsendQueryPrepared(pg, "sync_refusal", 2, values, lengths, formats, 0) == 1;
}

bool sendCommand(PGconn* pg, const char* command)
{
    return PQsendQueryParams(pg, command, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
}

// The one row of add_coins carries the balance after the sync, none when refused.
bool applied(const PGresult* result) { return PQntuples(result) == 1 && !PQgetisnull(result, 0, 0); }

bool countedAgainstRate(const PGresult* result)
{
    return PQntuples(result) == 1 && PQgetvalue(result, 0, 1)[0] == 't';
}

// The answer to a sync the data refused, from the row read after it.
Result<std::int64_t> refusalOf(const SyncJob& job, const PGresult* reasons)
{
    if (PQntuples(reasons) == 0)
        return unknownPlayer<std::int64_t>();
    return refusedCoinSync(job.sync, CoinSyncFacts{integerOf(reasons, 0).value_or(0), integerOf(reasons, 1).value_or(0),
                                                   job.sync.syncRate.limit > 0 && !job.counted});
}

// The connections one I/O thread drives for one store. Everything but
// deliver() and close() runs on that thread's loop.
//
// While every connection is busy, syncs wait; a connection that comes free
// takes all that wait (up to kBatchLimit) into one transaction, so one log
// flush commits them all. A sync that finds a free connection starts at
// once, alone. A player is on at most one connection and once in a batch at
// a time: the next sync of that player waits for the commit, so its answer
// counts from the balance the earlier one left, and one player's syncs apply
// in the order they came.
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
        const bool startsNow = !inFlight_.contains(job.identity) && freeConnection();
        if (!startsNow && shared_->laneWaiting.load() >= shared_->queueLimit) {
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
        // Held across the post, so close() cannot complete between the check and the use of the
        // loop.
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
        inFlight_.clear();
        sweepTimer_.reset();
    }

private:
    using Connection = std::shared_ptr<LaneConnection>;

    void answer(SyncJob& job, Result<std::int64_t> result)
    {
        job.answered = true;
        auto reply = std::move(job.reply);
        reply(std::move(result));
    }

    void databaseError(SyncJob& job)
    {
        ++shared_->failed;
        answer(job, ::zorvane::server::databaseError<std::int64_t>());
    }

    Connection freeConnection() const
    {
        for (const auto& connection : connections_)
            if (connection->jobs.empty())
                return connection;
        return nullptr;
    }

    // Takes from the front of the queue the syncs of players not running
    // now, each player once; the others keep their places.
    std::vector<SyncJob> takeBatch()
    {
        std::vector<SyncJob> batch;
        std::vector<SyncJob> passed;
        std::unordered_set<std::string> passedOver;  // players whose earlier sync waits on
        for (std::size_t looked = 0; !waiting_.empty() && batch.size() < kBatchLimit && looked < kBatchScan; ++looked) {
            auto job = std::move(waiting_.front());
            waiting_.pop_front();
            if (inFlight_.contains(job.identity) || passedOver.contains(job.identity) || (job.alone && !batch.empty())) {
                passedOver.insert(job.identity);
                passed.push_back(std::move(job));
                continue;
            }
            inFlight_.insert(job.identity);
            batch.push_back(std::move(job));
            if (batch.front().alone)
                break;
        }
        for (auto it = passed.rbegin(); it != passed.rend(); ++it)
            waiting_.push_front(std::move(*it));
        shared_->laneWaiting -= batch.size();
        return batch;
    }

    // Starts what waits on the free connections, asks for connections while
    // fewer are open than allowed, and answers at once what no connection can
    // take while the database is away.
    void pump()
    {
        // Starting a statement can break its connection and change the list,
        // so each search starts afresh.
        while (!waiting_.empty()) {
            auto free = freeConnection();
            if (!free)
                break;
            auto batch = takeBatch();
            if (batch.empty())
                break;  // every waiting sync is of a player whose sync runs now
            start(free, std::move(batch));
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

    // Runs on the loop for every delivered attempt, good or bad, and so balances the count that
    // pump() raised.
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

    void start(Connection connection, std::vector<SyncJob> jobs)
    {
        if (idleConnectionClosed(PQsocket(connection->pg))) {
            // Closed by the server while it sat idle (a restart): the syncs
            // wait for another connection instead of failing on this one.
            spdlog::info("a database connection was closed while idle; it is replaced");
            remove(connection);
            for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
                inFlight_.erase(it->identity);
                ++shared_->laneWaiting;
                waiting_.push_front(std::move(*it));
            }
            pump();
            return;
        }
        connection->jobs = std::move(jobs);
        connection->deadline = std::min_element(connection->jobs.begin(), connection->jobs.end(),
                                                [](const auto& a, const auto& b) { return a.deadline < b.deadline; })
                                   ->deadline;
        watchDeadlines();
        connection->refusalAsked = false;
        connection->result.reset();
        if (connection->jobs.size() == 1) {
            if (!sendAddCoins(connection->pg, connection->jobs.front())) {
                broken(connection);
                return;
            }
            flush(connection);
            return;
        }
        startBatch(connection);
    }

    void askRefusal(Connection connection)
    {
        connection->refusalAsked = true;
        connection->result.reset();
        if (!sendRefusalRead(connection->pg, connection->jobs.front())) {
            broken(connection);
            return;
        }
        flush(connection);
    }

    // Every sync's statement in one transaction, sent at once in libpq's
    // pipeline: one round trip for all. The players' rows are taken in the
    // order of their identities, as by every other batch of every server, so
    // two batches never wait on each other in a circle.
    void startBatch(Connection connection)
    {
        auto& c = *connection;
        std::sort(c.jobs.begin(), c.jobs.end(), [](const auto& a, const auto& b) { return a.identity < b.identity; });
        c.refused.clear();
        beginRound(c, BatchRound::applying);
        c.runAlone = false;
        if (PQenterPipelineMode(c.pg) != 1 || !sendCommand(c.pg, "BEGIN") || !sendCommand(c.pg, kBatchLockWait)) {
            broken(connection);
            return;
        }
        for (const auto& job : c.jobs)
            if (!sendAddCoins(c.pg, job)) {
                broken(connection);
                return;
            }
        if (!sendCommand(c.pg, "COMMIT")) {
            broken(connection);
            return;
        }
        c.statements = c.jobs.size() + 3;
        sendRound(connection);
    }

    void beginRound(LaneConnection& c, BatchRound round)
    {
        c.round = round;
        c.results.clear();
        c.pending.reset();
        c.result.reset();
        c.statements = 0;
    }

    void sendRound(Connection connection)
    {
        if (PQpipelineSync(connection->pg) != 1) {
            broken(connection);
            return;
        }
        flush(connection);
    }

    // A statement this small is nearly always sent whole at once; otherwise
    // the rest goes when the socket can take it.
    void flush(Connection connection)
    {
        // PQflush gives 0 when all is sent, 1 when some is left and -1 on failure.
        const int left = PQflush(connection->pg);
        if (left < 0) {
            broken(connection);
            return;
        }
        if (left > 0) {
            connection->socket->async_wait(asio::posix::stream_descriptor::wait_write,
                                           [self = shared_from_this(), connection](const boost::system::error_code& error) {
                                               // A wait ends with an error when drop() releases the
                                               // socket, and whoever dropped it has already dealt
                                               // with the sync.
                                               if (!error)
                                                   self->flush(connection);
                                           });
            return;
        }
        awaitResult(connection);
    }

    // Takes what has arrived; waits for more only while the statement (or
    // the batch's round) is not done. A wait is only ever pending while a
    // statement runs, so an idle lane keeps no work on the loop and the loop
    // can end.
    void awaitResult(Connection connection)
    {
        auto& c = *connection;
        for (;;) {
            if (PQisBusy(c.pg)) {
                c.socket->async_wait(asio::posix::stream_descriptor::wait_read,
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
            PGresult* next = PQgetResult(c.pg);
            if (PQpipelineStatus(c.pg) == PQ_PIPELINE_OFF) {
                if (!next)
                    break;
                if (!c.result)
                    c.result.reset(next);
                else
                    PQclear(next);
                continue;
            }
            // In the pipeline a null ends one statement's results, and the
            // sync ends the round.
            if (!next) {
                c.results.push_back(std::move(c.pending));
                continue;
            }
            if (PQresultStatus(next) == PGRES_PIPELINE_SYNC) {
                PQclear(next);
                break;
            }
            if (!c.pending)
                c.pending.reset(next);
            else
                PQclear(next);
        }
        if (c.round == BatchRound::none)
            finished(connection);
        else if (c.round == BatchRound::rollingBack)
            failBatch(connection);
        else
            roundDone(connection);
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
            databaseError(connection->jobs.front());
            idle(connection);
            return;
        }
        auto& job = connection->jobs.front();
        if (!connection->refusalAsked) {
            // One row: the balance after the sync (none when it was refused),
            // and whether it was counted against the sync rate.
            if (applied(result)) {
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
            job.counted = countedAgainstRate(result);
            // Refused: only the reason is read now, the refusal itself changed nothing.
            askRefusal(connection);
            return;
        }
        ++shared_->done;
        shared_->wroteOnce();
        answer(job, refusalOf(job, result));
        idle(connection);
    }

    // A round of a batch is back in the pipeline, every statement's result
    // in order.
    void roundDone(Connection connection)
    {
        auto& c = *connection;
        if (c.results.size() != c.statements || PQstatus(c.pg) != CONNECTION_OK) {
            // A round not read whole: whether it committed is not known.
            broken(connection);
            return;
        }
        const auto failed = std::find_if(c.results.begin(), c.results.end(), [](const ResultPtr& result) {
            const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
            return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
        });
        if (failed != c.results.end()) {
            const PGresult* failure = failed->get();
            const char* state = failure ? PQresultErrorField(failure, PG_DIAG_SQLSTATE) : nullptr;
            if (state && std::string_view(state) == kReadOnlySqlState) {
                // A standby now (a failover): the next connection finds the primary.
                broken(connection);
                return;
            }
            if (c.round == BatchRound::applying && contention(state)) {
                c.runAlone = true;
                rollBackIfOpen(connection);
                return;
            }
            spdlog::error("database statement failed: {}", failure ? PQresultErrorMessage(failure) : "no result");
            if (c.round == BatchRound::explaining)
                failBatch(connection);  // only the refused are left, and their refusals changed nothing
            else
                rollBackIfOpen(connection);
            return;
        }
        if (c.round == BatchRound::explaining) {
            answerRefusals(connection);
            return;
        }
        // COMMIT answers "ROLLBACK" when the transaction had failed: only
        // "COMMIT" means the syncs are in.
        if (std::string_view(PQcmdStatus(c.results.back().get())) != "COMMIT") {
            spdlog::error("a batch of coin syncs was not committed");
            rollBackIfOpen(connection);
            return;
        }
        for (std::size_t i = 0; i < c.jobs.size(); ++i) {
            auto& job = c.jobs[i];
            const PGresult* result = c.results[i + 2].get();
            if (!applied(result)) {
                job.counted = countedAgainstRate(result);
                c.refused.push_back(i);
                continue;
            }
            ++shared_->done;
            shared_->wroteOnce();
            if (const auto balance = integerOf(result, 0))
                answer(job, Result<std::int64_t>::success(*balance));
            else
                databaseError(job);
        }
        if (c.refused.empty()) {
            leavePipeline(connection);
            return;
        }
        explainRefusals(connection);
    }

    // Why the data refused a sync is read after the commit, as for a sync
    // alone: the refusal changed nothing but its count against the rate.
    void explainRefusals(Connection connection)
    {
        auto& c = *connection;
        beginRound(c, BatchRound::explaining);
        for (const auto index : c.refused)
            if (!sendRefusalRead(c.pg, c.jobs[index])) {
                broken(connection);
                return;
            }
        c.statements = c.refused.size();
        sendRound(connection);
    }

    void answerRefusals(Connection connection)
    {
        auto& c = *connection;
        for (std::size_t k = 0; k < c.refused.size(); ++k) {
            auto& job = c.jobs[c.refused[k]];
            ++shared_->done;
            shared_->wroteOnce();
            answer(job, refusalOf(job, c.results[k].get()));
        }
        leavePipeline(connection);
    }

    void leavePipeline(Connection connection)
    {
        if (PQexitPipelineMode(connection->pg) == 1 && PQtransactionStatus(connection->pg) == PQTRANS_IDLE)
            idle(connection);
        else
            discard(connection);
    }

    // Nothing of a failed batch was committed: the transaction is ended if
    // the failure left it open, and every sync of it is answered as the
    // single statement's failure is, none tried again.
    void rollBackIfOpen(Connection connection)
    {
        auto& c = *connection;
        if (PQexitPipelineMode(c.pg) != 1) {
            broken(connection);
            return;
        }
        if (PQtransactionStatus(c.pg) == PQTRANS_IDLE) {
            failBatch(connection);
            return;
        }
        beginRound(c, BatchRound::rollingBack);
        if (!PQsendQuery(c.pg, "ROLLBACK")) {
            broken(connection);
            return;
        }
        flush(connection);
    }

    void failBatch(Connection connection)
    {
        auto& c = *connection;
        if (c.runAlone) {
            // Back to the front of the queue, before any later sync of the
            // same players, each to go by itself; in the order they came, so
            // the deadline sweep still finds the oldest first.
            std::sort(c.jobs.begin(), c.jobs.end(), [](const auto& a, const auto& b) { return a.deadline < b.deadline; });
            for (auto it = c.jobs.rbegin(); it != c.jobs.rend(); ++it) {
                inFlight_.erase(it->identity);
                it->alone = true;
                ++shared_->laneWaiting;
                waiting_.push_front(std::move(*it));
            }
            c.jobs.clear();
        }
        for (auto& job : c.jobs)
            if (!job.answered) {
                ++shared_->done;
                databaseError(job);
            }
        if (PQpipelineStatus(c.pg) == PQ_PIPELINE_OFF && PQtransactionStatus(c.pg) == PQTRANS_IDLE)
            idle(connection);
        else if (PQpipelineStatus(c.pg) != PQ_PIPELINE_OFF)
            leavePipeline(connection);
        else
            discard(connection);
    }

    // Its syncs are answered, so nothing is in doubt: only the connection goes.
    void discard(Connection connection)
    {
        release(*connection);
        remove(connection);
        pump();
    }

    // The connection's syncs are answered: their players may run again.
    void release(LaneConnection& c)
    {
        for (const auto& job : c.jobs)
            inFlight_.erase(job.identity);
        c.jobs.clear();
        c.result.reset();
        c.round = BatchRound::none;
        c.results.clear();
        c.pending.reset();
    }

    void idle(Connection connection)
    {
        release(*connection);
        if (shared_->stopping.load() && waiting_.empty()) {
            remove(connection);
            return;
        }
        pump();
    }

    // The connection broke with syncs on it. Whether they committed cannot
    // be told, so each is an internal error, never tried again: the ledger
    // decides.
    void broken(Connection connection)
    {
        spdlog::error("database connection lost: {}", PQerrorMessage(connection->pg));
        lost(std::move(connection));
    }

    void lost(Connection connection)
    {
        shared_->reachable = false;
        for (auto& job : connection->jobs)
            if (!job.answered) {
                ++shared_->done;
                databaseError(job);
            }
        release(*connection);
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
            if (!connection->jobs.empty() && connection->deadline <= now) {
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
        const bool busy = !waiting_.empty() || std::any_of(connections_.begin(), connections_.end(),
                                                           [](const auto& c) { return !c->jobs.empty(); });
        if (busy)
            watchDeadlines();
    }

    void remove(Connection connection)
    {
        drop(*connection);
        std::erase(connections_, connection);
    }

    // The socket goes first: releasing it ends pending waits and takes the descriptor out of the
    // loop before PQfinish closes it. Both pointers end up null, so a second call does nothing.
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
    // The players whose syncs run on a connection now.
    std::unordered_set<std::string> inFlight_;
    std::size_t connecting_ = 0;
    Reconnection reconnection_;
    std::unique_ptr<asio::steady_timer> sweepTimer_;
    bool sweeping_ = false;
    // Guards alive_ alone, the one member that connector threads share with the loop.
    std::mutex aliveMutex_;
    bool alive_ = true;
};

// The lanes of one event loop, one per store, living as long as the loop:
// torn down with it, before its reactor.
class LaneService : public asio::io_context::service {
public:
    static asio::io_context::id id;

    explicit LaneService(asio::io_context& context) : asio::io_context::service(context) {}

    // Lanes are matched by the identity of the shared state, so two stores used on one loop get
    // separate lanes, even with equal settings.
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
    // Asio calls this while destroying the loop. The list is swapped out so that lanes are closed
    // and released without holding the mutex.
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
