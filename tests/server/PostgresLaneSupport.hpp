// What the tests of coin syncs on the I/O threads' own PostgreSQL
// connections share: an event loop marked as an I/O thread, players, and
// syncs asked for together.
#pragma once

#include "core/IoThread.hpp"
#include "core/Sha256.hpp"
#include "store/PostgresStore.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::server::testing {

// An event loop on a thread of its own, marked as an I/O thread the way the
// HTTP server marks its own.
class LoopThread {
public:
    LoopThread()
        : guard_(boost::asio::make_work_guard(context_)), thread_([this] {
              IoThreadScope scope(context_);
              context_.run();
          })
    {
    }
    ~LoopThread()
    {
        guard_.reset();
        thread_.join();
    }

    std::thread::id id() const { return thread_.get_id(); }
    boost::asio::io_context& context() { return context_; }

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
    std::thread thread_;
};

struct SyncAnswer {
    Result<std::int64_t> result = Result<std::int64_t>::fail(Failure::internal, "no answer");
    std::thread::id answeredOn;
};

inline PlayerKey keyOf(const std::string& device) { return PlayerKey{sha256(device)}; }

inline CoinSync syncOf(std::int64_t amount, std::int64_t dailyCeiling = 0)
{
    CoinSync sync;
    sync.amount = amount;
    sync.today = "2024-03-10";
    sync.now = 1710072000;
    sync.dailyCeiling = dailyCeiling;
    return sync;
}

inline void createPlayer(Store& store, const std::string& device)
{
    NewPlayer player;
    player.key = keyOf(device);
    player.referralCode = "CODE" + device;
    player.today = "2024-03-10";
    player.now = 1710072000;
    std::promise<Result<CreateOutcome>> created;
    store.createProfile(player, [&created](Result<CreateOutcome> result) { created.set_value(std::move(result)); });
    ASSERT_TRUE(created.get_future().get()) << "cannot create " << device;
}

struct Ask {
    std::string device;
    CoinSync sync;
};

// Asks for every sync in one turn of the loop, so that the first takes the
// lane's free connection and the others wait for it; the answers in the
// order asked. An answer that never comes fails the test instead of hanging it.
inline std::vector<SyncAnswer> askTogether(LoopThread& loop, Store& store, const std::vector<Ask>& asks)
{
    struct Gathered {
        std::mutex mutex;
        std::vector<SyncAnswer> answers;
        std::size_t left = 0;
        std::promise<void> all;
    };
    auto gathered = std::make_shared<Gathered>();
    gathered->answers.resize(asks.size());
    gathered->left = asks.size();
    boost::asio::post(loop.context(), [&store, asks, gathered] {
        for (std::size_t i = 0; i < asks.size(); ++i)
            store.addCoins(keyOf(asks[i].device), asks[i].sync, [gathered, i](Result<std::int64_t> result) {
                std::lock_guard lock(gathered->mutex);
                gathered->answers[i] = SyncAnswer{std::move(result), std::this_thread::get_id()};
                if (--gathered->left == 0)
                    gathered->all.set_value();
            });
    });
    if (gathered->all.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        ADD_FAILURE() << "a sync was never answered";
    std::lock_guard lock(gathered->mutex);
    return gathered->answers;
}

inline PostgresStoreOptions lanesOn(const std::string& url, std::size_t connections = 2)
{
    PostgresStoreOptions options;
    options.url = url;
    options.poolSize = 2;
    options.syncConnectionsPerThread = connections;
    return options;
}

} // namespace zorvane::server::testing
