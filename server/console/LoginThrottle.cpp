/*
 * Tracks failed logins in two tables, one by account name and one by client address, both guarded
 * by one mutex. A caller asks wait before checking a password and afterwards reports failed or
 * succeeded, which sets the block the next wait reads. Time comes in as `now`, in seconds, so all
 * calls must use the same clock.
 */
#include "console/LoginThrottle.hpp"

#include <algorithm>

namespace zorvane::server {

std::optional<std::int64_t> LoginThrottle::wait(const std::string& account, const std::string& address,
                                                std::int64_t now)
{
    std::lock_guard lock(mutex_);
    // The longer of the two waits counts, so neither block can be passed over.
    const std::int64_t seconds = std::max(remaining(accounts_, account, now), remaining(addresses_, address, now));
    if (seconds > 0)
        return seconds;
    return std::nullopt;
}

void LoginThrottle::failed(const std::string& account, const std::string& address, std::int64_t now)
{
    std::lock_guard lock(mutex_);
    fail(accounts_, account, limits_.freeAccountFailures, now);
    fail(addresses_, address, limits_.freeAddressFailures, now);
}

void LoginThrottle::succeeded(const std::string& account)
{
    std::lock_guard lock(mutex_);
    // The address keeps its count: a success for one account says nothing about other names tried
    // from there.
    accounts_.erase(account);
}

std::int64_t LoginThrottle::remaining(const Table& table, const std::string& key, std::int64_t now) const
{
    const auto found = table.find(key);
    if (found == table.end())
        return 0;
    return std::max<std::int64_t>(0, found->second.blockedUntil - now);
}

// The caller must already hold mutex_; locking it again here would deadlock.
void LoginThrottle::fail(Table& table, const std::string& key, int freeFailures, std::int64_t now)
{
    // Room is made only for a new key; a known key updates its entry even when the table is full.
    if (table.size() >= limits_.maxEntries && !table.contains(key)) {
        std::erase_if(table, [&](const auto& item) {
            return now - item.second.lastFailure > limits_.forgetAfterSeconds && item.second.blockedUntil <= now;
        });
        // Still full: an attack from many names or addresses at once. Forget
        // the oldest rather than grow without bound.
        if (table.size() >= limits_.maxEntries) {
            auto oldest = std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
                return a.second.lastFailure < b.second.lastFailure;
            });
            table.erase(oldest);
        }
    }
    Entry& entry = table[key];
    if (entry.failures > 0 && now - entry.lastFailure > limits_.forgetAfterSeconds && entry.blockedUntil <= now)
        entry = Entry{};
    ++entry.failures;
    entry.lastFailure = now;
    // With 3 free failures the fourth waits 1 second, the fifth 2, the twelfth 256, and the
    // thirteenth is capped at 300 instead of 512. From 20 over, the cap is taken directly, which
    // keeps the shift within 64 bits.
    const int over = entry.failures - freeFailures;
    if (over > 0) {
        const std::int64_t delay = over >= 20 ? limits_.maxDelaySeconds
                                              : std::min<std::int64_t>(limits_.maxDelaySeconds, std::int64_t{1} << (over - 1));
        entry.blockedUntil = now + delay;
    }
}

} // namespace zorvane::server
