/*
 * Answers the server's player requests from one SQLite file: profiles, daily turns, coins,
 * withdrawals, referrals, task visits, usage marks and refusal counts. A change goes through
 * write(), which queues a closure for the one GroupCommitWriter and replies once its outcome is
 * known. A lookup goes through read(), which runs at once on the calling thread with a connection
 * leased from a pool. Expected refusals travel as failed Results, and a failed Result in a write
 * also tells the writer not to keep that change. A balance is changed together with its ledger row
 * in the same job, so the two agree. The constructor migrates the schema and fills the page cache
 * before the writer and the readers start, and close() stops the writer.
 */
#include "store/SqliteStore.hpp"

#include "store/CoinSyncRule.hpp"
#include "store/ContentKeys.hpp"
#include "store/Schema.hpp"
#include "store/SqliteDatabase.hpp"
#include "store/LedgerReasons.hpp"
#include "store/StoreFailures.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <limits>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace zorvane::server {
namespace {

constexpr std::int64_t kMaxCoins = std::numeric_limits<std::int64_t>::max();

// Binds the identity as a blob, never as text: SQLite does not treat a text value and a blob as
// equal, so a text binding would find no player. Hands the query back so that further binds can be
// chained.
Query& bindKey(Query& q, int index, const PlayerKey& key) { return q.bindBlob(index, key.identity); }

// Besides finding the row id, this lets the write paths tell "no such player" from "condition not
// met" after an UPDATE that matched no row, as takeTurn and withdraw do.
std::optional<std::int64_t> playerId(SqliteDatabase& db, const PlayerKey& key)
{
    auto q = db.query("SELECT id FROM players WHERE identity = ?1");
    bindKey(q, 1, key);
    if (!q.step())
        return std::nullopt;
    return q.integer(0);
}

// Must run in the same job as the change of the balance, with balanceAfter already including
// delta. A withdrawal of 300 from 1000 coins is written as delta -300 and balance_after 700.
void appendLedger(SqliteDatabase& db, std::int64_t player, std::int64_t delta, const char* reason,
                  std::int64_t balanceAfter, std::int64_t now)
{
    db.query("INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, player)
        .bind(2, delta)
        .bind(3, reason)
        .bind(4, balanceAfter)
        .bind(5, now)
        .run();
}

// A player's row id and balance, as read in the write transaction.
struct PlayerCoins {
    std::int64_t id = 0;
    std::int64_t coins = 0;
};

// Reads the balance afresh inside the current transaction, because credit() writes an absolute
// balance and needs the one that is in the row now.
std::optional<PlayerCoins> coinsById(SqliteDatabase& db, std::int64_t player)
{
    auto q = db.query("SELECT coins FROM players WHERE id = ?1");
    q.bind(1, player);
    if (!q.step())
        return std::nullopt;
    return PlayerCoins{player, q.integer(0)};
}

// What a coin sync counts towards the daily ceiling, kept in the player's row.
struct DayEarnings {
    // Only a reference: the string must outlive this object. In addCoins it is the day held by the
    // running closure.
    const std::string& day;
    // The day's total with the sync being credited already included, not the amount of that sync
    // alone.
    std::int64_t coins = 0;
};

// Adds coins to a player whose balance was read in this write transaction,
// with its ledger row (and the day's earnings, in the same change of the
// row); nothing when the balance would overflow. Changing the row by its id
// spares the temporary table SQLite builds for every RETURNING.
std::optional<std::int64_t> credit(SqliteDatabase& db, const PlayerCoins& player, std::int64_t amount,
                                   const char* reason, std::int64_t now, const DayEarnings* earnings = nullptr)
{
    // Compares by subtraction because the sum itself could overflow, which is undefined for signed
    // integers. With an amount of 10, a balance of the maximum less 10 passes and lands exactly on
    // the maximum; one coin more is refused before anything is written.
    if (player.coins > kMaxCoins - amount)
        return std::nullopt;
    const std::int64_t balance = player.coins + amount;
    // Both branches store the new balance as a value instead of adding in SQL, so a balance read
    // outside this transaction would wipe out changes made in between. The earnings columns are
    // overwritten in the same way and are left alone when no earnings are given.
    if (earnings)
        db.query("UPDATE players SET coins = ?2, earned_day = ?3, earned_coins = ?4 WHERE id = ?1")
            .bind(1, player.id)
            .bind(2, balance)
            .bind(3, earnings->day)
            .bind(4, earnings->coins)
            .run();
    else
        db.query("UPDATE players SET coins = ?2 WHERE id = ?1").bind(1, player.id).bind(2, balance).run();
    appendLedger(db, player.id, amount, reason, balance, now);
    return balance;
}

// The same for a player known by id only.
std::optional<std::int64_t> credit(SqliteDatabase& db, std::int64_t player, std::int64_t amount, const char* reason,
                                   std::int64_t now)
{
    // An empty answer means either that the player is gone or that the balance would overflow;
    // callers cannot tell which and have to treat both as a refusal.
    const auto coins = coinsById(db, player);
    return coins ? credit(db, *coins, amount, reason, now) : std::nullopt;
}

// Fixed text per activity: a column name is never built from input.
const char* turnsQuery(Activity activity)
{
    switch (activity) {
    case Activity::spin: return "SELECT spin FROM players WHERE identity = ?1";
    case Activity::luckySpin: return "SELECT lucky_spin FROM players WHERE identity = ?1";
    case Activity::scratch: return "SELECT scratch FROM players WHERE identity = ?1";
    case Activity::daily: return "SELECT daily FROM players WHERE identity = ?1";
    case Activity::math: return "SELECT math FROM players WHERE identity = ?1";
    case Activity::watch: return "SELECT watch FROM players WHERE identity = ?1";
    }
    // Reached only by a value that is none of the listed activities. With no default case, a
    // compiler that warns about switches can point out a newly added activity that has no query
    // yet.
    return nullptr;
}

// The test for a turn left and the decrement are one statement, so a count of 1 goes to 0 and
// never below. No returned row means either no turn left or no such player; takeTurn finds out
// which.
const char* takeTurnQuery(Activity activity)
{
    switch (activity) {
    case Activity::spin: return "UPDATE players SET spin = spin - 1 WHERE identity = ?1 AND spin > 0 RETURNING spin";
    case Activity::luckySpin:
        return "UPDATE players SET lucky_spin = lucky_spin - 1 WHERE identity = ?1 AND lucky_spin > 0 RETURNING lucky_spin";
    case Activity::scratch:
        return "UPDATE players SET scratch = scratch - 1 WHERE identity = ?1 AND scratch > 0 RETURNING scratch";
    case Activity::daily: return "UPDATE players SET daily = daily - 1 WHERE identity = ?1 AND daily > 0 RETURNING daily";
    case Activity::math: return "UPDATE players SET math = math - 1 WHERE identity = ?1 AND math > 0 RETURNING math";
    case Activity::watch: return "UPDATE players SET watch = watch - 1 WHERE identity = ?1 AND watch > 0 RETURNING watch";
    }
    return nullptr;
}

// First value of the first row; drains the statement so RETURNING completes.
std::optional<std::int64_t> singleInteger(Query& q)
{
    // Empty means that there was no row, not that the value was zero. takeTurn depends on this:
    // using the last turn returns a row holding 0, which is a success.
    if (!q.step())
        return std::nullopt;
    const std::int64_t value = q.integer(0);
    while (q.step()) {
    }
    return value;
}

// What a coin sync reads of its player.
struct SyncRow {
    PlayerCoins player;
    // Zero when the day stored in the row is not today, so the count starts over without a
    // separate reset: 500 coins earned yesterday are read as 0.
    std::int64_t earnedToday = 0;
};

// By the row id the writer knows, checked against the identity, or else
// through the identity index.
std::optional<SyncRow> syncRow(SqliteDatabase& db, PlayerIds& ids, const PlayerKey& key, const std::string& today)
{
    // Shared by both queries below, so columns 1 to 3 must be the coins, the earned day and the
    // earned coins in each of them; only column 0 may differ.
    auto rowOf = [&today](Query& q, std::int64_t id) {
        // The day is compared byte by byte where it lies in the row. This form of std::equal takes
        // both ends, so a day of another length counts as different and is not read past its end.
        const auto day = q.blob(2);
        const bool sameDay = std::equal(day.begin(), day.end(), today.begin(), today.end(),
                                        [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
        return SyncRow{PlayerCoins{id, q.integer(1)}, sameDay ? q.integer(3) : 0};
    };
    // The remembered id is only a hint. Should its row be missing or carry another identity, the
    // lookup by identity below decides, because trusting the id alone could credit the coins to
    // someone else.
    if (const auto id = ids.find(key.identity)) {
        auto q = db.query("SELECT identity, coins, earned_day, earned_coins FROM players WHERE id = ?1");
        q.bind(1, *id);
        if (q.step()) {
            const auto identity = q.blob(0);
            if (std::equal(identity.begin(), identity.end(), key.identity.begin(), key.identity.end()))
                return rowOf(q, *id);
        }
    }
    auto q = db.query("SELECT id, coins, earned_day, earned_coins FROM players WHERE identity = ?1");
    bindKey(q, 1, key);
    if (!q.step())
        return std::nullopt;
    const std::int64_t id = q.integer(0);
    // The next sync of this player can then go straight to the row. Remembering an id before the
    // group commits does no harm, since the identity check above rejects an id whose row has gone
    // or changed hands.
    ids.remember(key.identity, id);
    return rowOf(q, id);
}

// A coin sync walks the identity index and then the players table down to a
// leaf; with many players nearly every leaf is outside a small cache, and
// reading it costs the writer more than the change itself. So the writer's
// cache is made large and filled at start, the index first, until it is full;
// the index's walk gives the row ids the writer keeps as well.
void fillPageCache(SqliteDatabase& db, std::int64_t bytes, PlayerIds& ids)
{
    // SQLite reads a negative cache_size as KiB and a positive one as pages, hence the minus sign
    // and the division: 64 MiB is 67108864 bytes and becomes -65536.
    db.exec(fmt::format("PRAGMA cache_size = -{}", bytes / 1024).c_str());
    const auto started = std::chrono::steady_clock::now();
    auto cacheUsed = [&db] {
        int used = 0;
        int highest = 0;
        sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
        return std::int64_t{used};
    };
    // Asked every few thousand rows: the status call is not free.
    auto fullAfter = [&](std::int64_t rows) { return rows % 4096 == 0 && cacheUsed() >= bytes - bytes / 16; };
    {
        // The highest id serves as an upper bound for the number of players, to size the id table
        // once before it is filled. Gaps in the ids only make the bound larger than needed.
        auto q = db.query("SELECT max(id) FROM players");
        if (q.step())
            ids.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, q.integer(0))));
    }
    // Shared by both walks and set when the cache reaches 15/16 of its limit, for example 60 of 64
    // MiB. Reading on after that would mostly push out pages that were just read. If the index
    // alone fills the cache, the walk of the table reads nothing.
    bool full = false;
    {
        // The condition holds for every blob and so leaves no player out; it is there to lead
        // SQLite along the identity index. The index carries the row id too, so this walk has no
        // need of the table's own pages.
        auto q = db.query("SELECT identity, id FROM players WHERE identity >= x''");
        for (std::int64_t rows = 1; !full && q.step(); ++rows) {
            // The key has a fixed size, so copying a longer identity would run past its end. A row
            // with another length is left out of the kept ids.
            if (const auto identity = q.blob(0); identity.size() == Digest{}.size()) {
                Digest key;
                std::copy(identity.begin(), identity.end(), key.begin());
                ids.remember(key, q.integer(1));
            }
            full = fullAfter(rows);
        }
    }
    {
        // NOT INDEXED forces a walk of the table itself. Without it SQLite may count the rows off
        // a smaller index, and the table's leaves, which a sync needs, would stay out of the
        // cache.
        auto q = db.query("SELECT 1 FROM players NOT INDEXED");
        for (std::int64_t rows = 1; !full && q.step(); ++rows)
            full = fullAfter(rows);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    spdlog::info("page cache: {} MB of players read in {} ms, {} row ids kept{}", cacheUsed() / (1024 * 1024),
                 took.count(), ids.size(), full ? " (the cache is full: page_cache_bytes limits it)" : "");
}

} // namespace

// Ties a reader connection to a scope: the destructor hands it back even when the query throws. It
// cannot be copied, since two leases on one connection would return it twice and let two threads
// use it at once.
class SqliteStore::ReaderLease {
public:
    explicit ReaderLease(SqliteStore& store) : store_(store), db_(store.takeReader()) {}
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    ~ReaderLease() { store_.returnReader(std::move(db_)); }
    SqliteDatabase& db() { return *db_; }

private:
    SqliteStore& store_;
    std::unique_ptr<SqliteDatabase> db_;
};

// A row id costs the writer about 32 bytes: a quarter of the page cache
// (given for the same players) is more than enough.
SqliteStore::SqliteStore(const SqliteStoreOptions& options)
    : path_(options.path), playerIds_(static_cast<std::size_t>(options.pageCacheBytes / 128))
{
    auto db = std::make_unique<SqliteDatabase>(path_, SqliteDatabase::Mode::readWrite);
    struct stat opened {};
    // Notes which file the path led to at the start, so that databaseInPlace can later notice that
    // the path is gone or leads elsewhere. If the file cannot be looked up here, placeKnown_ is
    // not set and that check is skipped from then on.
    if (::stat(path_.c_str(), &opened) == 0) {
        placeKnown_ = true;
        databaseDevice_ = opened.st_dev;
        databaseInode_ = opened.st_ino;
    }
    configureConnection(*db);
    migrate(*db);
    // Has to follow the migration, since it reads the players table, and has to use the connection
    // that goes to the writer next, since SQLite keeps a page cache per connection. The ids are
    // filled before the writer exists; after that only its jobs use them here.
    fillPageCache(*db, options.pageCacheBytes, playerIds_);
    writer_ = std::make_unique<GroupCommitWriter>(std::move(db), options.batchLimit, options.queueLimit,
                                                  options.walLimitBytes);
    // At least one reader is opened even when the options ask for none. A failure to open one
    // surfaces here at the start, not at the first request.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, options.readers); ++i)
        idleReaders_.push_back(openReader());
}

SqliteStore::~SqliteStore() { close(); }

void SqliteStore::close()
{
    // The destructor calls this again after an explicit close, so stop() has to bear a second
    // call. The test covers a writer that was never created.
    if (writer_)
        writer_->stop();
}

std::string SqliteStore::metricsText() const
{
    // The values fill the placeholders by position, so a metric inserted between the others needs
    // its argument at the same place in the list.
    return fmt::format("# HELP zorvane_store_commits_total Commits of the group-commit writer.\n"
                       "# TYPE zorvane_store_commits_total counter\n"
                       "zorvane_store_commits_total {}\n"
                       "# HELP zorvane_store_writes_total Changes run by the writer (committed or refused).\n"
                       "# TYPE zorvane_store_writes_total counter\n"
                       "zorvane_store_writes_total {}\n"
                       "# HELP zorvane_store_log_syncs_total Syncs of the write-ahead log, each covering every group committed before it.\n"
                       "# TYPE zorvane_store_log_syncs_total counter\n"
                       "zorvane_store_log_syncs_total {}\n",
                       commitCount(), writeCount(), writer_->syncCount());
}

std::uint64_t SqliteStore::commitCount() const { return writer_->commitCount(); }
std::uint64_t SqliteStore::writeCount() const { return writer_->jobCount(); }

// The first problem found is the one reported, so the order matters: a writer that has given up
// comes before a misplaced file, and that before failing writes.
StoreHealth SqliteStore::health() const
{
    if (!writer_->healthy())
        return StoreHealth{false, writer_->problem()};
    if (!databaseInPlace())
        return StoreHealth{false, "the database file was removed or replaced while the server ran"};
    if (writer_->writesFailing()) {
        // Asks for one small write, so that there is a fresh attempt even when no player is
        // changing anything. This call still answers that writes fail; only a later one can report
        // a recovery.
        probeWrites();
        return StoreHealth{false, "writes to the database fail"};
    }
    return {};
}

namespace {

// Taken from the steady clock, so setting the system time can neither stall nor hurry the
// intervals below. Only differences between two readings mean anything.
std::int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool SqliteStore::databaseInPlace() const
{
    constexpr std::int64_t kCheckEveryMs = 100;
    if (!placeKnown_)
        return true;
    const auto now = steadyMilliseconds();
    auto checked = placeCheckedAt_.load(std::memory_order_relaxed);
    // Limits the stat call, since every read passes through here. With a last check at 1000, a
    // call at 1050 takes the kept answer and one at 1100 looks again. When several threads find
    // the interval over, the exchange lets one of them look and sends the others to the kept
    // answer.
    if (now - checked < kCheckEveryMs || !placeCheckedAt_.compare_exchange_strong(checked, now))
        return inPlace_.load(std::memory_order_acquire);
    struct stat current {};
    // Device and inode are compared together because inode numbers are unique only within one file
    // system. A new file put at the same path is thus told from the one that is open.
    const bool inPlace = ::stat(path_.c_str(), &current) == 0 && current.st_dev == databaseDevice_ &&
                         current.st_ino == databaseInode_;
    // The exchange lets only the caller that turns the flag from true to false submit the empty
    // group, however many threads find the file missing.
    if (!inPlace && inPlace_.exchange(false)) {
        // An empty group makes the writer look at its files and stop
        // acknowledging anything for good, as after a write.
        writer_->submit([](SqliteDatabase&) { return true; }, [](GroupCommitWriter::Outcome) {});
    }
    return inPlace;
}

void SqliteStore::probeWrites() const
{
    constexpr std::int64_t kProbeEveryMs = 1000;
    const auto now = steadyMilliseconds();
    auto probed = probedAt_.load(std::memory_order_relaxed);
    // At most one probe starts per interval, however often health() is asked, so that health
    // checks do not crowd the writer's queue.
    if (now - probed < kProbeEveryMs || !probedAt_.compare_exchange_strong(probed, now))
        return;
    // Writes the header page again with the value it holds: a change that
    // needs room in the log, as every real write does.
    writer_->submit(
        [](SqliteDatabase& db) {
            auto version = db.query("PRAGMA user_version");
            const auto current = version.step() ? version.integer(0) : 0;
            db.exec(fmt::format("PRAGMA user_version = {}", current).c_str());
            return true;
        },
        [](GroupCommitWriter::Outcome) {});
}

std::unique_ptr<SqliteDatabase> SqliteStore::openReader() const
{
    auto reader = std::make_unique<SqliteDatabase>(path_, SqliteDatabase::Mode::readWrite);
    // The connection is opened for reading and writing, but this makes SQLite refuse changes
    // through it. Changes therefore stay with the writer, whose jobs rely on nobody else altering
    // the rows they have just read.
    reader->exec("PRAGMA query_only = 1");
    // The first read opens the log and its index as well; after that the
    // connection needs no new descriptor.
    reader->exec("SELECT 1 FROM sqlite_schema LIMIT 1");
    return reader;
}

std::unique_ptr<SqliteDatabase> SqliteStore::takeReader()
{
    std::unique_lock lock(readersMutex_);
    if (idleReaders_.empty()) {
        // More readers at once than were opened at start (threads besides
        // the I/O threads): open one more, or else wait for one to come back.
        lock.unlock();
        try {
            // Opened without holding the mutex, so other threads can take and return readers
            // meanwhile. The extra connection joins the idle ones when its lease ends and is not
            // closed then, so the pool grows to the largest number of reads that ran at once.
            return openReader();
        } catch (const SqliteError&) {
            lock.lock();
            // The condition is tested before waiting as well, so a reader returned between the
            // failed open and this line is not missed. When five seconds bring none back, the
            // error of the failed open is thrown on, and read() answers with a database error.
            if (!readerReturned_.wait_for(lock, std::chrono::seconds(5), [this] { return !idleReaders_.empty(); }))
                throw;
        }
    }
    // The mutex is held here on both paths. Taking from the back gives out the connection returned
    // last, whose cache is the likeliest to be warm.
    auto reader = std::move(idleReaders_.back());
    idleReaders_.pop_back();
    return reader;
}

void SqliteStore::returnReader(std::unique_ptr<SqliteDatabase> reader)
{
    if (!reader)
        return;
    {
        std::lock_guard lock(readersMutex_);
        idleReaders_.push_back(std::move(reader));
    }
    readerReturned_.notify_one();
}

// Runs op on the writer and replies with its Result. The job and its completion are separate
// callbacks, so they share the Result through slot. One reply per call depends on submit running
// the completion only for a job it accepted, because a refused submit is answered here as busy.
template <class T, class Op>
void SqliteStore::write(Op op, Reply<T> reply)
{
    auto slot = std::make_shared<std::optional<Result<T>>>();
    auto work = [slot, op = std::move(op)](SqliteDatabase& db) {
        // If op throws, the slot stays empty and the completion answers with a database error. A
        // failed Result is reported to the writer as false, so an operation may return a failure
        // after it has already changed rows.
        slot->emplace(op(db));
        return (*slot)->ok();
    };
    auto finish = [slot, reply](GroupCommitWriter::Outcome outcome) {
        using Outcome = GroupCommitWriter::Outcome;
        // An undone job still holds the answer the player needs, such as "not enough coins", so it
        // is passed on. With any other outcome the change was not kept, and a success left in the
        // slot must not be told to anyone.
        if ((outcome == Outcome::committed || outcome == Outcome::undone) && slot->has_value())
            reply(std::move(**slot));
        else
            reply(databaseError<T>());
    };
    // The completion holds its own copy of reply, which is why reply can still be used here after
    // the completion has been moved away.
    if (!writer_->submit(std::move(work), std::move(finish)))
        reply(Result<T>::fail(Failure::busy, "server busy"));
}

template <class T, class Op>
void SqliteStore::read(Op op, const Reply<T>& reply)
{
    // What a database removed under the server still shows is not what a
    // restarted server will find.
    if (!writer_->healthy() || !databaseInPlace())
        return reply(databaseError<T>());
    std::optional<Result<T>> result;
    try {
        // The lease ends with the try block, so the connection is back in the pool before reply
        // runs, and a reply that starts another read can use it again.
        ReaderLease lease(*this);
        result.emplace(op(lease.db()));
    } catch (const std::exception& error) {
        spdlog::error("read failed: {}", error.what());
        result.emplace(databaseError<T>());
    }
    // Called outside the try block, so an exception thrown by the reply itself is not taken for a
    // failed read and answered a second time.
    reply(std::move(*result));
}

void SqliteStore::fetchProfile(const PlayerKey& key, Reply<Profile> reply)
{
    read<Profile>(
        [key](SqliteDatabase& db) {
            auto q = db.query("SELECT coins, spin, scratch, daily, math FROM players WHERE identity = ?1");
            bindKey(q, 1, key);
            if (!q.step())
                return unknownPlayer<Profile>();
            return Result<Profile>::success(Profile{q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4)});
        },
        reply);
}

void SqliteStore::createProfile(const NewPlayer& player, Reply<CreateOutcome> reply)
{
    write<CreateOutcome>(
        [player](SqliteDatabase& db) {
            // An existing player is a success with its own outcome, so repeating the request
            // changes neither the balance nor the turns.
            if (playerId(db, player.key))
                return Result<CreateOutcome>::success(CreateOutcome::exists);
            const auto& a = player.allowances;
            try {
                // The day of the earnings count starts as today (nothing
                // earned yet), not empty: rows are packed tight as players
                // arrive, and a first sync that added ten characters to the
                // row would split its page, writing two or three pages
                // instead of one (with a million players nearly every sync
                // is some player's first of the run).
                auto q = db.query(
                    "INSERT INTO players(identity, referral_code, coins, spin, lucky_spin, scratch, daily, math, watch, "
                    "day, created_at, earned_day, earned_coins) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?10, 0)");
                // Parameter 10 fills both day and earned_day, and earned_coins is a literal 0, so
                // eleven values serve thirteen columns. Keep the numbers in step when adding a
                // column.
                bindKey(q, 1, player.key)
                    .bind(2, player.referralCode)
                    .bind(3, player.startingBalance)
                    .bind(4, a.spin)
                    .bind(5, a.luckySpin)
                    .bind(6, a.scratch)
                    .bind(7, a.daily)
                    .bind(8, a.math)
                    .bind(9, a.watch)
                    .bind(10, player.today)
                    .bind(11, player.now)
                    .run();
            } catch (const SqliteError& error) {
                if (!error.isConstraint())
                    throw;
                // Two identifiers that agree up to their '@' share a code.
                return Result<CreateOutcome>::fail(Failure::conflict, "referral code already in use");
            }
            // The player's row id is taken before appendLedger inserts its own row, after which
            // the last id would be the ledger's. A start with no coins gets no ledger row, as
            // nothing was credited.
            if (player.startingBalance > 0)
                appendLedger(db, db.lastInsertId(), player.startingBalance, ledger::kStart, player.startingBalance, player.now);
            return Result<CreateOutcome>::success(CreateOutcome::created);
        },
        std::move(reply));
}

void SqliteStore::fetchDay(const PlayerKey& key, Reply<std::string> reply)
{
    read<std::string>(
        [key](SqliteDatabase& db) {
            auto q = db.query("SELECT day FROM players WHERE identity = ?1");
            bindKey(q, 1, key);
            if (!q.step())
                return unknownPlayer<std::string>();
            return Result<std::string>::success(q.text(0));
        },
        reply);
}

void SqliteStore::resetDay(const PlayerKey& key, const TurnAllowances& allowances, const std::string& today,
                           Reply<DayCounts> reply)
{
    write<DayCounts>(
        [key, a = allowances, today](SqliteDatabase& db) {
            // Renewal and the new marker in one statement, only when the day changed:
            // a second reset on the same day renews nothing.
            auto renew = db.query(
                "UPDATE players SET spin = ?2, lucky_spin = ?3, scratch = ?4, daily = ?5, math = ?6, watch = ?7, "
                "day = ?8 WHERE identity = ?1 AND day <> ?8");
            // Replaces the counts instead of adding to them, so unused turns do not carry over.
            // With an allowance of 5, a player who has 2 spins left goes to 5 on a new day and
            // stays at 2 when asking again on the same day.
            bindKey(renew, 1, key)
                .bind(2, a.spin)
                .bind(3, a.luckySpin)
                .bind(4, a.scratch)
                .bind(5, a.daily)
                .bind(6, a.math)
                .bind(7, a.watch)
                .bind(8, today)
                .run();
            // The UPDATE matches nothing both for a player already renewed and for an unknown one,
            // so its change count cannot decide; this read can, and it gives the current counts in
            // either case.
            auto q = db.query("SELECT coins, spin, scratch, daily FROM players WHERE identity = ?1");
            bindKey(q, 1, key);
            if (!q.step())
                return unknownPlayer<DayCounts>();
            return Result<DayCounts>::success(DayCounts{q.integer(0), q.integer(1), q.integer(2), q.integer(3)});
        },
        std::move(reply));
}

// Moves the day marker without renewing any turns. A resetDay for the same day that comes
// afterwards finds the marker already set and renews nothing.
void SqliteStore::syncDay(const PlayerKey& key, const std::string& today, Reply<Done> reply)
{
    write<Done>(
        [key, today](SqliteDatabase& db) {
            auto q = db.query("UPDATE players SET day = ?2 WHERE identity = ?1");
            bindKey(q, 1, key).bind(2, today).run();
            // SQLite counts a matched row as changed even when it already held the same value, so
            // zero can only mean that there is no such player.
            if (db.changes() == 0)
                return unknownPlayer<Done>();
            return Result<Done>::success({});
        },
        std::move(reply));
}

void SqliteStore::balance(const PlayerKey& key, Reply<std::int64_t> reply)
{
    read<std::int64_t>(
        [key](SqliteDatabase& db) {
            auto q = db.query("SELECT coins FROM players WHERE identity = ?1");
            bindKey(q, 1, key);
            if (!q.step())
                return unknownPlayer<std::int64_t>();
            return Result<std::int64_t>::success(q.integer(0));
        },
        reply);
}

void SqliteStore::addCoins(const PlayerKey& key, const CoinSync& sync, Reply<std::int64_t> reply)
{
    // The job keeps a pointer to a member of the store, so the writer has to be stopped before the
    // members are destroyed; the destructor sees to that through close().
    write<std::int64_t>(
        [key, sync, ids = &playerIds_](SqliteDatabase& db) {
            // The hottest write: one read of the row, then changes by its id.
            // The group's write transaction holds the database's write lock,
            // so nothing comes in between (two syncs of one player cannot both
            // pass the ceiling).
            const auto row = syncRow(db, *ids, key, sync.today);
            if (!row)
                return unknownPlayer<std::int64_t>();
            const PlayerCoins player = row->player;
            const std::int64_t earned = row->earnedToday;
            // The sync rate is kept in memory in front of this store, never here.
            if (auto refusal = coinSyncRefusal(sync, CoinSyncFacts{player.coins, earned, false}))
                return std::move(*refusal);
            // The total to be stored, not an increment: after 400 coins earned today, a sync of 50
            // stores 450. Without a daily ceiling it is not stored at all, so a ceiling introduced
            // during the day counts only the syncs from then on.
            const DayEarnings today{sync.today, earned + sync.amount};
            const auto balance =
                credit(db, player, sync.amount, ledger::kSync, sync.now, sync.dailyCeiling > 0 ? &today : nullptr);
            // The player was found above, so an empty balance here means that the credit would
            // overflow; nothing has been written in that case.
            return balance ? Result<std::int64_t>::success(*balance) : databaseError<std::int64_t>();
        },
        std::move(reply));
}

void SqliteStore::turnsLeft(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply)
{
    read<std::int64_t>(
        [key, activity](SqliteDatabase& db) {
            auto q = db.query(turnsQuery(activity));
            bindKey(q, 1, key);
            if (!q.step())
                return unknownPlayer<std::int64_t>();
            return Result<std::int64_t>::success(q.integer(0));
        },
        reply);
}

void SqliteStore::takeTurn(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply)
{
    write<std::int64_t>(
        [key, activity](SqliteDatabase& db) {
            auto q = db.query(takeTurnQuery(activity));
            bindKey(q, 1, key);
            if (const auto left = singleInteger(q))
                return Result<std::int64_t>::success(*left);
            // Looked up only after a turn was refused, so the usual path costs a single statement.
            if (!playerId(db, key))
                return unknownPlayer<std::int64_t>();
            return Result<std::int64_t>::fail(Failure::noneLeft, "no turn left");
        },
        std::move(reply));
}

void SqliteStore::withdraw(const PlayerKey& key, const WithdrawalRequest& request, Reply<std::int64_t> reply)
{
    write<std::int64_t>(
        [key, request](SqliteDatabase& db) {
            // The balance, the hold and the deduction are settled in one statement, so no coins
            // leave unless both conditions hold. RETURNING gives the balance after the deduction:
            // 1000 coins less 300 comes back as 700.
            auto take = db.query(
                "UPDATE players SET coins = coins - ?2 WHERE identity = ?1 AND coins >= ?2 "
                "AND NOT EXISTS (SELECT 1 FROM player_holds h WHERE h.player_id = players.id) RETURNING id, coins");
            bindKey(take, 1, key).bind(2, request.points);
            // No row has three possible causes, told apart in this order: unknown player, hold,
            // too few coins. A held player who is also short of coins therefore hears about the
            // hold.
            if (!take.step()) {
                const auto player = playerId(db, key);
                if (!player)
                    return unknownPlayer<std::int64_t>();
                auto held = db.query("SELECT 1 FROM player_holds WHERE player_id = ?1");
                held.bind(1, *player);
                if (held.step())
                    return Result<std::int64_t>::fail(Failure::conflict, kWithdrawalsOnHold);
                return Result<std::int64_t>::fail(Failure::conflict, "not enough coins");
            }
            const std::int64_t player = take.integer(0);
            const std::int64_t balance = take.integer(1);
            while (take.step()) {
            }
            // The coins have already left the balance when the row is written as pending, so they
            // cannot be spent twice while a decision is awaited.
            db.query("INSERT INTO withdrawals(player_id, points, method, destination, status, day, created_at) "
                     "VALUES (?1, ?2, ?3, ?4, 'pending', ?5, ?6)")
                .bind(1, player)
                .bind(2, request.points)
                .bind(3, request.method)
                .bind(4, request.destination)
                .bind(5, request.today)
                .bind(6, request.now)
                .run();
            appendLedger(db, player, -request.points, ledger::kWithdrawal, balance, request.now);
            return Result<std::int64_t>::success(balance);
        },
        std::move(reply));
}

void SqliteStore::recentWithdrawals(const PlayerKey& key, int limit, Reply<std::vector<WithdrawalEntry>> reply)
{
    read<std::vector<WithdrawalEntry>>(
        [key, limit](SqliteDatabase& db) {
            using Entries = std::vector<WithdrawalEntry>;
            const auto player = playerId(db, key);
            if (!player)
                return unknownPlayer<Entries>();
            Entries entries;
            // The highest id comes first, so the newest requests are the ones kept by the limit. A
            // player without withdrawals gets an empty list as a success, unlike an unknown
            // player.
            auto q = db.query("SELECT points, status, day FROM withdrawals WHERE player_id = ?1 ORDER BY id DESC LIMIT ?2");
            q.bind(1, *player).bind(2, limit);
            while (q.step())
                entries.push_back(WithdrawalEntry{q.integer(0), q.text(1), q.text(2)});
            return Result<Entries>::success(std::move(entries));
        },
        reply);
}

void SqliteStore::redeemReferral(const PlayerKey& key, const Redemption& redemption, Reply<Done> reply)
{
    write<Done>(
        [key, redemption](SqliteDatabase& db) {
            const auto player = playerId(db, key);
            if (!player)
                return unknownPlayer<Done>();
            auto owner = db.query("SELECT id FROM players WHERE referral_code = ?1");
            owner.bind(1, redemption.canonicalCode);
            const auto referrer = singleInteger(owner);
            if (!referrer)
                return Result<Done>::fail(Failure::notFound, "unknown code");
            if (*referrer == *player)
                return Result<Done>::fail(Failure::conflict, "that is your own code");
            // A player redeems one code in total, not one a day: the search has no day in it.
            // Finding any row is enough, whatever its value.
            auto earlier = db.query("SELECT 1 FROM referrals WHERE player_id = ?1");
            earlier.bind(1, *player);
            if (singleInteger(earlier))
                return Result<Done>::fail(Failure::conflict, "a code was already redeemed");
            // A limit of zero or less switches the check off. With a limit of 5, the fifth
            // redemption of the day finds four rows and passes, and the sixth finds five and is
            // refused.
            if (redemption.perCodeDailyLimit > 0) {
                // Counted by the writer, so concurrent redemptions cannot pass the limit together.
                auto today = db.query("SELECT COUNT(*) FROM referrals WHERE referrer_id = ?1 AND day = ?2");
                today.bind(1, *referrer).bind(2, redemption.today);
                if (singleInteger(today).value_or(0) >= redemption.perCodeDailyLimit)
                    return Result<Done>::fail(Failure::limited, "too many requests");
            }
            db.query("INSERT INTO referrals(player_id, referrer_id, code, created_at, day, address) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                .bind(1, *player)
                .bind(2, *referrer)
                .bind(3, redemption.canonicalCode)
                .bind(4, redemption.now)
                .bind(5, redemption.today)
                .bind(6, redemption.address)
                .run();
            if (redemption.reward > 0) {
                // Both sides are credited or neither. When either balance would overflow, the
                // failed Result has the whole job undone, including the referral row above and a
                // credit already made to the first player.
                if (!credit(db, *player, redemption.reward, ledger::kReferral, redemption.now) ||
                    !credit(db, *referrer, redemption.reward, ledger::kReferralBonus, redemption.now))
                    return Result<Done>::fail(Failure::conflict, "balance limit reached");
            }
            return Result<Done>::success({});
        },
        std::move(reply));
}

void SqliteStore::useTaskVisit(const PlayerKey& key, const TaskVisit& visit, Reply<std::int64_t> reply)
{
    write<std::int64_t>(
        [key, visit](SqliteDatabase& db) {
            const auto player = playerId(db, key);
            if (!player)
                return unknownPlayer<std::int64_t>();
            auto before = db.query("SELECT used FROM task_visits WHERE player_id = ?1 AND task = ?2 AND day = ?3");
            before.bind(1, *player).bind(2, visit.task).bind(3, visit.today);
            const std::int64_t used = singleInteger(before).value_or(0);
            // The visits left before this one, held at zero in case the allowance was lowered
            // below what was used: 3 allowed and 5 used gives 0, not -2. With none left the row is
            // still written, adding 0 to the count but renewing last_acoin and updated_at.
            const std::int64_t left = std::max<std::int64_t>(0, visit.allowance - used);
            // The writer is the only one changing this row, so the count read above
            // and the visit used here cannot be split by another request.
            db.query("INSERT INTO task_visits(player_id, task, day, used, last_acoin, updated_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(player_id, task, day) DO UPDATE SET "
                     "used = used + excluded.used, last_acoin = excluded.last_acoin, updated_at = excluded.updated_at")
                .bind(1, *player)
                .bind(2, visit.task)
                .bind(3, visit.today)
                .bind(4, left > 0 ? 1 : 0)
                .bind(5, visit.acoin)
                .bind(6, visit.now)
                .run();
            // Answers the count from before this visit, so any positive number means that it was
            // granted: with 3 allowed and 1 used, the answer is 2 while the row now says 2 used.
            return Result<std::int64_t>::success(left);
        },
        std::move(reply));
}

void SqliteStore::countUsage(const PlayerKey& key, UsageKind kind, const std::string& today, Reply<Done> reply)
{
    write<Done>(
        [key, kind, today](SqliteDatabase& db) {
            // Selecting from players turns the identity into a row id and inserts nothing for an
            // unknown one, which the change count then shows. The WHERE clause also keeps SQLite
            // from reading ON CONFLICT as part of a join.
            auto q = db.query("INSERT INTO usage_marks(player_id, day, kind, count) "
                              "SELECT id, ?2, ?3, 1 FROM players WHERE identity = ?1 "
                              "ON CONFLICT(player_id, day, kind) DO UPDATE SET count = count + 1");
            bindKey(q, 1, key).bind(2, today).bind(3, kind == UsageKind::seen ? "seen" : "impression").run();
            if (db.changes() == 0)
                return unknownPlayer<Done>();
            return Result<Done>::success({});
        },
        std::move(reply));
}

void SqliteStore::recordJoin(const JoinRecord& join, Reply<Done> reply)
{
    write<Done>(
        [join](SqliteDatabase& db) {
            auto q = db.query("INSERT INTO referral_joins(reported_ip, peer_ip, created_at) VALUES (?1, ?2, ?3)");
            // A missing reported address is stored as NULL, which keeps it distinct from one
            // reported as an empty string.
            if (join.reportedIp)
                q.bind(1, *join.reportedIp);
            else
                q.bindNull(1);
            q.bind(2, join.peerIp).bind(3, join.now).run();
            return Result<Done>::success({});
        },
        std::move(reply));
}

void SqliteStore::countRefusals(const std::vector<RefusalCount>& counts, std::int64_t now, Reply<Done> reply)
{
    write<Done>(
        [counts, now](SqliteDatabase& db) {
            // All counts go into one job, so the batch is kept or dropped as a whole, and a caller
            // that repeats a failed batch does not count part of it twice.
            for (const auto& c : counts) {
                const char* control = controlName(c.control);
                // An address takes precedence: such a count goes to address_refusals only, even if
                // a player is named as well.
                if (!c.address.empty()) {
                    db.query("INSERT INTO address_refusals(day, address, control, count, last_at) "
                             "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(day, address, control) DO UPDATE SET "
                             "count = count + excluded.count, last_at = excluded.last_at")
                        .bind(1, c.day)
                        .bind(2, c.address)
                        .bind(3, control)
                        .bind(4, c.count)
                        .bind(5, now)
                        .run();
                    continue;
                }
                // Adds to the row of the same day, player and control: 4 stored and 3 more gives
                // 7. A player who cannot be found inserts nothing and does not fail the batch, so
                // one unknown code cannot hold back the other counts.
                auto q = db.query(c.identity
                                      ? "INSERT INTO player_refusals(day, player_id, control, count, last_at) "
                                        "SELECT ?1, id, ?3, ?4, ?5 FROM players WHERE identity = ?2 "
                                        "ON CONFLICT(day, player_id, control) DO UPDATE SET "
                                        "count = count + excluded.count, last_at = excluded.last_at"
                                      : "INSERT INTO player_refusals(day, player_id, control, count, last_at) "
                                        "SELECT ?1, id, ?3, ?4, ?5 FROM players WHERE referral_code = ?2 "
                                        "ON CONFLICT(day, player_id, control) DO UPDATE SET "
                                        "count = count + excluded.count, last_at = excluded.last_at");
                q.bind(1, c.day);
                // Has to test the same condition as the choice of the query above, since parameter
                // 2 is compared with the identity in one text and with the referral code in the
                // other.
                if (c.identity)
                    q.bindBlob(2, *c.identity);
                else
                    q.bind(2, c.referralCode);
                q.bind(3, control).bind(4, c.count).bind(5, now).run();
            }
            return Result<Done>::success({});
        },
        std::move(reply));
}

void SqliteStore::content(const std::string& key, Reply<std::string> reply)
{
    read<std::string>(
        [key](SqliteDatabase& db) {
            auto q = db.query("SELECT value FROM content WHERE key = ?1");
            q.bind(1, key);
            // A stored value wins even when it is empty. Only a key with no row falls back to its
            // built-in default, and a key that is neither stored nor known is reported as not
            // found.
            if (q.step())
                return Result<std::string>::success(q.text(0));
            if (const auto* known = findContentKey(key))
                return Result<std::string>::success(known->defaultValue);
            return Result<std::string>::fail(Failure::notFound, "unknown content");
        },
        reply);
}

} // namespace zorvane::server
