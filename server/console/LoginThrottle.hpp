#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace zorvane::server {

// Slows password guessing: after a few failures, an account (by the name that
// was tried) and a client address each have to wait before the next attempt,
// twice as long after every further failure, up to a bound. An attempt that
// comes too early is refused without looking at the password. Failures are
// forgotten after a quiet spell; a success clears its account.
class LoginThrottle {
public:
    struct Limits {
        int freeAccountFailures = 3;
        int freeAddressFailures = 10;  // several operators may share one address
        std::int64_t maxDelaySeconds = 300;
        std::int64_t forgetAfterSeconds = 900;
        std::size_t maxEntries = 10000;
    };

    LoginThrottle() : LoginThrottle(Limits{}) {}
    explicit LoginThrottle(Limits limits) : limits_(limits) {}

    // Seconds to wait before this attempt may be checked; nothing when it may.
    std::optional<std::int64_t> wait(const std::string& account, const std::string& address, std::int64_t now);
    void failed(const std::string& account, const std::string& address, std::int64_t now);
    void succeeded(const std::string& account);

private:
    struct Entry {
        int failures = 0;
        std::int64_t lastFailure = 0;
        std::int64_t blockedUntil = 0;
    };
    using Table = std::unordered_map<std::string, Entry>;

    void fail(Table& table, const std::string& key, int freeFailures, std::int64_t now);
    std::int64_t remaining(const Table& table, const std::string& key, std::int64_t now) const;

    Limits limits_;
    std::mutex mutex_;
    Table accounts_;
    Table addresses_;
};

} // namespace zorvane::server
