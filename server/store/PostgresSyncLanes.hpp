#pragma once

#include "store/PostgresShared.hpp"
#include "store/Store.hpp"

#include <cstdint>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace zorvane::server {

// The coin sync's statements, prepared under these names on every connection.
// add_coins: the balance, the day's earnings under the ceiling ($5; 0: none,
// and then the earnings are not counted), the ledger row and the count of the
// player's syncs this minute ($7) under the sync rate ($8; 0: not counted), in
// one statement. One row: the balance after (NULL: refused), and whether the
// sync was counted.
extern const char* const kAddCoinsSql;
// sync_refusal: what refused a sync that changed nothing.
extern const char* const kSyncRefusalSql;

// Runs a coin sync on a connection driven by the calling I/O thread's own
// event loop (libpq's non-blocking calls, its socket watched by that loop):
// the request, the statement and the answer stay on one thread, and one
// wake-up of the loop serves every connection that became ready. Answers on
// the calling thread.
void syncOnThisThread(boost::asio::io_context& context, const std::shared_ptr<PostgresShared>& shared,
                      const PlayerKey& key, const CoinSync& sync, Reply<std::int64_t> reply);

} // namespace zorvane::server
