#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zorvane::server {

// Slows password guessing without letting a guesser lock a real operator out.
// Failures are counted three ways: per (name, address) pair, per address (any
// name), and per name (any address). Past its free failures each count makes
// the next attempt wait, twice as long after every further failure, up to a
// bound; an attempt that comes too early is refused without looking at the
// password. The name's count holds back only addresses that have never logged
// in under that name: a guesser elsewhere slows newcomers to the account,
// while an operator's own address waits only for its own failures. Failures
// are forgotten after a quiet spell; a success clears its pair and remembers
// its address for the name. An IPv6 address counts as its /64 network.
class LoginThrottle {
public:
    struct Limits {
        int freePairFailures = 3;
        int freeAddressFailures = 10;  // several operators may share one address
        int freeNameFailures = 10;     // a name tried from many addresses
        std::int64_t maxDelaySeconds = 300;
        std::int64_t forgetAfterSeconds = 900;
        std::int64_t rememberAddressSeconds = 30 * 86400;
        std::size_t maxEntries = 10000;
        std::size_t addressesPerName = 16;
    };

    LoginThrottle() : LoginThrottle(Limits{}) {}
    explicit LoginThrottle(Limits limits) : limits_(limits) {}

    // Seconds to wait before this attempt may be checked; nothing when it may.
    std::optional<std::int64_t> wait(const std::string& name, const std::string& address, std::int64_t now);
    void failed(const std::string& name, const std::string& address, std::int64_t now);
    void succeeded(const std::string& name, const std::string& address, std::int64_t now);

    // What an address counts as: itself, or for IPv6 its /64 network.
    static std::string addressKey(const std::string& address);

private:
    struct Entry {
        int failures = 0;
        std::int64_t lastFailure = 0;
        std::int64_t blockedUntil = 0;
    };
    using Table = std::unordered_map<std::string, Entry>;
    struct KnownAddress {
        std::string address;
        std::int64_t lastLogin = 0;
    };

    void fail(Table& table, const std::string& key, int freeFailures, std::int64_t now);
    std::int64_t remaining(const Table& table, const std::string& key, std::int64_t now) const;
    bool known(const std::string& name, const std::string& address, std::int64_t now) const;

    Limits limits_;
    std::mutex mutex_;
    Table pairs_;
    Table addresses_;
    Table names_;
    std::unordered_map<std::string, std::vector<KnownAddress>> knownAddresses_;
};

} // namespace zorvane::server
