/*
 * Counts failed logins in memory and turns the counts into waiting times. A caller asks wait()
 * before checking a password, then reports the outcome to failed() or succeeded(). These three
 * take the mutex, while known(), remaining() and fail() rely on it being held already and must not
 * lock it again. A failure raises the pair, address and name counts together; a success clears the
 * pair's count alone, so the other two run on until they are forgotten. Times are whatever seconds
 * the caller passes as now.
 */
#include "console/LoginThrottle.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <iterator>

namespace zorvane::server {
namespace {

} // namespace

std::string LoginThrottle::addressKey(const std::string& address)
{
    // One IPv6 subscriber holds a whole /64 and may pick any address in it:
    // count the network, not the address.
    in6_addr v6{};
    // IPv4 addresses, and text that does not parse as IPv6, are their own key unchanged.
    if (address.find(':') == std::string::npos || ::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return address;
    // Clears the last 8 of the 16 bytes: 2001:db8:1:2:3:4:5:6 becomes "2001:db8:1:2::/64", the
    // same key as for its neighbours.
    std::fill(std::begin(v6.s6_addr) + 8, std::end(v6.s6_addr), 0);
    char text[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET6, &v6, text, sizeof text))
        return address;
    return std::string(text) + "/64";
}

namespace {

std::string pairKey(const std::string& name, const std::string& address)
{
    // The newline keeps name and address apart; simply joined, "ab" with "c" and "a" with "bc"
    // would share one count.
    return name + '\n' + LoginThrottle::addressKey(address);
}

} // namespace

std::optional<std::int64_t> LoginThrottle::wait(const std::string& name, const std::string& address,
                                                std::int64_t now)
{
    std::lock_guard lock(mutex_);
    std::int64_t seconds =
        std::max(remaining(pairs_, pairKey(name, address), now), remaining(addresses_, addressKey(address), now));
    // The longest wait wins. The count of the name across all addresses matters only when this
    // address has no remembered login under it.
    if (!known(name, address, now))
        seconds = std::max(seconds, remaining(names_, name, now));
    if (seconds > 0)
        return seconds;
    return std::nullopt;
}

void LoginThrottle::failed(const std::string& name, const std::string& address, std::int64_t now)
{
    std::lock_guard lock(mutex_);
    fail(pairs_, pairKey(name, address), limits_.freePairFailures, now);
    fail(addresses_, addressKey(address), limits_.freeAddressFailures, now);
    fail(names_, name, limits_.freeNameFailures, now);
}

void LoginThrottle::succeeded(const std::string& name, const std::string& address, std::int64_t now)
{
    std::lock_guard lock(mutex_);
    pairs_.erase(pairKey(name, address));
    // A new name meets a full table: drop logins too old to count, and names left with none,
    // before giving up on remembering this one. The login itself is unaffected.
    if (knownAddresses_.size() >= limits_.maxEntries && !knownAddresses_.contains(name)) {
        for (auto it = knownAddresses_.begin(); it != knownAddresses_.end();) {
            std::erase_if(it->second, [&](const KnownAddress& k) { return now - k.lastLogin > limits_.rememberAddressSeconds; });
            it = it->second.empty() ? knownAddresses_.erase(it) : std::next(it);
        }
    }
    if (knownAddresses_.size() >= limits_.maxEntries && !knownAddresses_.contains(name))
        return;  // only names that logged in can get here: a full table is not an attack
    auto& addresses = knownAddresses_[name];
    const std::string key = addressKey(address);
    const auto found = std::find_if(addresses.begin(), addresses.end(),
                                    [&](const KnownAddress& k) { return k.address == key; });
    if (found != addresses.end()) {
        found->lastLogin = now;
        return;
    }
    // At the bound, the address with the oldest login makes room for the new one.
    if (addresses.size() >= limits_.addressesPerName)
        addresses.erase(std::min_element(addresses.begin(), addresses.end(), [](const auto& a, const auto& b) {
            return a.lastLogin < b.lastLogin;
        }));
    addresses.push_back(KnownAddress{key, now});
}

bool LoginThrottle::known(const std::string& name, const std::string& address, std::int64_t now) const
{
    const auto found = knownAddresses_.find(name);
    if (found == knownAddresses_.end())
        return false;
    const std::string key = addressKey(address);
    return std::any_of(found->second.begin(), found->second.end(), [&](const KnownAddress& k) {
        // Stale entries may still be in the table, so age is tested here too.
        return k.address == key && now - k.lastLogin <= limits_.rememberAddressSeconds;
    });
}

std::int64_t LoginThrottle::remaining(const Table& table, const std::string& key, std::int64_t now) const
{
    const auto found = table.find(key);
    if (found == table.end())
        return 0;
    return std::max<std::int64_t>(0, found->second.blockedUntil - now);
}

void LoginThrottle::fail(Table& table, const std::string& key, int freeFailures, std::int64_t now)
{
    // Room is needed only for a new key; a key already present is updated in place. Entries still
    // blocked survive this first sweep however old their last failure is.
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
    // The same forgetting rule for a key that comes back after its quiet spell: it starts again
    // with all its free failures.
    if (entry.failures > 0 && now - entry.lastFailure > limits_.forgetAfterSeconds && entry.blockedUntil <= now)
        entry = Entry{};
    ++entry.failures;
    entry.lastFailure = now;
    const int over = entry.failures - freeFailures;
    if (over > 0) {
        // With the default limits a pair's 4th failure waits 1 second, the 5th 2, the 6th 4, and
        // the 12th is the last below the bound at 256; the 13th would be 512 and is held to 300.
        // From 20 over, the shift is skipped, so a long run of failures cannot overflow it.
        const std::int64_t delay = over >= 20 ? limits_.maxDelaySeconds
                                              : std::min<std::int64_t>(limits_.maxDelaySeconds, std::int64_t{1} << (over - 1));
        // A later failure can lengthen a block but not shorten it.
        entry.blockedUntil = std::max(entry.blockedUntil, now + delay);
    }
}

} // namespace zorvane::server
