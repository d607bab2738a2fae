/*
 * Decides whether a call is over a rate limit and counts the refusals. The limits are kept in one
 * of two places: when the store does not keep them, the admit methods count in this process; when
 * it does, they let the call pass and the window methods hand the store the window to count in.
 * Both ways end in the same refuse methods, so a refusal is recorded alike wherever it was
 * decided. Those feed count(), which raises a metric at once and gathers entries that a chain of
 * store jobs writes out.
 */
#include "endpoints/FraudControls.hpp"

#include "endpoints/EndpointSupport.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <functional>
#include <spdlog/spdlog.h>

namespace zorvane::server {
namespace {

// Text that parses as neither IPv4 nor IPv6 is not loopback.
bool isLoopback(const std::string& address)
{
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    // An IPv4-mapped IPv6 address carries the IPv4 address in its last four bytes, so byte 12 is
    // the one tested against 127 above.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// "2024-03-10" -> 20240310: day windows that only ever grow.
std::int64_t dayNumber(const std::string& marker)
{
    std::int64_t number = 0;
    for (char c : marker)
        if (c >= '0' && c <= '9')
            number = number * 10 + (c - '0');
    return number;
}

// The identity's raw bytes, with the size given explicitly so that a zero byte does not cut the
// key short.
std::string keyOf(const PlayerKey& player)
{
    return std::string(reinterpret_cast<const char*>(player.identity.data()), player.identity.size());
}

HttpResponse tooManyRequests() { return refusal(Failure::limited, kTooManyRequests); }

} // namespace

// ---------------------------------------------------------------- windows

WindowCounter::Shard& WindowCounter::shardOf(std::string_view key)
{
    // A key maps to the same shard for the life of the process, so one mutex guards its whole
    // count, while keys in other shards do not wait for it.
    return shards_[std::hash<std::string_view>{}(key) % kShards];
}

bool WindowCounter::take(std::string_view key, std::int64_t window, std::int64_t limit)
{
    auto& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    // The first take in a newer window clears the shard's older slots, before the size check
    // below, so that past keys do not use up its room.
    if (window > shard.newestWindow) {
        shard.newestWindow = window;
        std::erase_if(shard.slots, [window](const auto& entry) { return entry.second.window < window; });
    }
    auto found = shard.slots.find(std::string(key));
    if (found == shard.slots.end()) {
        if (shard.slots.size() >= kMaxKeysPerShard)
            return true;
        found = shard.slots.emplace(std::string(key), Slot{window, 0}).first;
    }
    auto& slot = found->second;
    if (slot.window != window)
        slot = Slot{window, 0};
    // With a limit of 3, the takes that find 0, 1 and 2 pass and the fourth finds 3 and fails. A
    // failed take leaves the count as it is. A limit of 0 would refuse everything, so the callers
    // here treat 0 as "no limit" before they get this far.
    if (slot.count >= limit)
        return false;
    ++slot.count;
    return true;
}

// Looks up and counts under one lock, but never adds a key or clears old ones. Two calls that both
// get nothing for a new key may both go on to take(), which counts each.
std::optional<bool> WindowCounter::takeIfCounted(std::string_view key, std::int64_t window, std::int64_t limit)
{
    auto& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.slots.find(std::string(key));
    if (found == shard.slots.end() || found->second.window != window)
        return std::nullopt;
    if (found->second.count >= limit)
        return false;
    ++found->second.count;
    return true;
}

// Locks one shard at a time, so the sum is not a snapshot of one moment. It includes keys of past
// windows in shards that have had no take since.
std::size_t WindowCounter::size() const
{
    std::size_t keys = 0;
    for (const auto& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        keys += shard.slots.size();
    }
    return keys;
}

void WindowCounter::giveBack(std::string_view key, std::int64_t window)
{
    auto& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.slots.find(std::string(key));
    // The window must still match: a use taken in minute 7 and returned in minute 8 must not lower
    // the count of minute 8. The check for a positive count keeps it from going below zero.
    if (found != shard.slots.end() && found->second.window == window && found->second.count > 0)
        --found->second.count;
}

// ---------------------------------------------------------------- controls

FraudControls::FraudControls(Store& store, const Settings& settings, const DayClock& clock)
    : store_(store), settings_(settings), clock_(clock)
{
}

// Does not flush, so call flush() first if the counts still held are to be written. Store
// callbacks capture this, so the object must outlive the jobs it started.
FraudControls::~FraudControls() = default;

std::string FraudControls::clientAddress(const Call& call) const
{
    return clientAddressOf(call, settings_.trustedProxies);
}

// A call with X-Forwarded-For is not exempt even from a loopback peer: with a proxy on the same
// host, the peer is the proxy and the client may be anywhere.
bool FraudControls::exempt(const Call& call) const
{
    return settings_.limits.exemptLoopback && call.forwardedFor.empty() && isLoopback(call.peerAddress);
}

// Calls then once: before returning when no store lookup is needed, otherwise from the store's
// reply.
void FraudControls::admitSync(const Call& call, const PlayerKey& player, Admitted then)
{
    const auto& limits = settings_.limits;
    if (!limits.enabled || limits.playerSyncsPerMinute == 0 || exempt(call) || !limitsInMemory())
        return then(std::nullopt);
    // Seconds 120 to 179 are all window 2. The number is captured for the reply below, so a slow
    // store still counts the call in the minute it arrived.
    const std::int64_t window = clock_.unixSeconds() / 60;
    const std::int64_t limit = limits.playerSyncsPerMinute;
    if (const auto taken = syncs_.takeIfCounted(keyOf(player), window, limit))
        return then(*taken ? std::nullopt : std::optional<HttpResponse>(refuseSync(player)));
    // Not counted yet this minute: only a player that exists is.
    store_.balance(player, [this, player, window, limit, then = std::move(then)](Result<std::int64_t> known) {
        if (!known)
            return then(refusalOf(known));
        // This can refuse although the first lookup found no count, because other calls of the
        // same player may have used up the minute while the store was answering.
        if (syncs_.take(keyOf(player), window, limit))
            return then(std::nullopt);
        then(refuseSync(player));
    });
}

HttpResponse FraudControls::refuseSync(const PlayerKey& player)
{
    RefusalCount refusal;
    refusal.control = Control::syncRate;
    refusal.identity = player.identity;
    count(std::move(refusal));
    return tooManyRequests();
}

HttpResponse FraudControls::refuseProfile(std::string address)
{
    RefusalCount refusal;
    refusal.control = Control::profileRate;
    refusal.address = std::move(address);
    count(std::move(refusal));
    return tooManyRequests();
}

HttpResponse FraudControls::refuseRedemption(std::string address, const std::string& canonicalCode)
{
    // Counted against the address and against the code's owner, who is the
    // one that gains when many fresh devices redeem one code.
    RefusalCount byAddress;
    byAddress.control = Control::redemptionRate;
    byAddress.address = std::move(address);
    count(std::move(byAddress));
    RefusalCount byOwner;
    byOwner.control = Control::redemptionRate;
    byOwner.referralCode = canonicalCode;
    count(std::move(byOwner));
    return tooManyRequests();
}

// Has the same conditions as admitSync except that limitsInMemory() is reversed, so a sync is
// counted by this process or by the store, not by both.
RateWindow FraudControls::syncWindow(const Call& call) const
{
    const auto& limits = settings_.limits;
    if (!limits.enabled || limits.playerSyncsPerMinute == 0 || exempt(call) || limitsInMemory())
        return {};
    return RateWindow{clock_.unixSeconds() / 60, limits.playerSyncsPerMinute};
}

AddressWindow FraudControls::profileWindow(const Call& call) const
{
    const auto& limits = settings_.limits;
    if (!limits.enabled || limits.profilesPerAddressPerHour == 0 || exempt(call) || limitsInMemory())
        return {};
    // At second 7250 the hour is 2, and the last value below is 3 * 3600 = 10800, the second at
    // which that hour ends.
    const std::int64_t hour = clock_.unixSeconds() / 3600;
    return AddressWindow{clientAddress(call), hour, limits.profilesPerAddressPerHour, (hour + 1) * 3600};
}

// The window is a date written as a number, so its end cannot be computed from it as for an hour;
// a time late enough for any day length is given instead.
AddressWindow FraudControls::redemptionWindow(const Call& call) const
{
    const auto& limits = settings_.limits;
    if (!limits.enabled || limits.redemptionsPerAddressPerDay == 0 || exempt(call) || limitsInMemory())
        return {};
    // A server day is at most 25 hours long (a zone's clock change).
    return AddressWindow{clientAddress(call), dayNumber(clock_.today()), limits.redemptionsPerAddressPerDay,
                         clock_.unixSeconds() + 25 * 3600};
}

// The responses of the refuse methods are dropped: they are called for their counting, and the
// caller answers the client itself.
void FraudControls::refusedByStoreRate(Control control, const std::string& address, const PlayerKey& player,
                                       const std::string& canonicalCode)
{
    switch (control) {
    case Control::syncRate: refuseSync(player); return;
    case Control::profileRate: refuseProfile(address); return;
    case Control::redemptionRate: refuseRedemption(address, canonicalCode); return;
    case Control::dailyCeiling:
    case Control::codeRedemptions: refusedByStore(control, player, canonicalCode); return;
    }
}

// Fills reserved only when a use was taken. Otherwise it stays empty and its giveBack() does
// nothing, so callers need not know which case they had.
std::optional<HttpResponse> FraudControls::admitProfile(const Call& call, Reservation& reserved)
{
    const auto& limits = settings_.limits;
    if (!limits.enabled || limits.profilesPerAddressPerHour == 0 || exempt(call) || !limitsInMemory())
        return std::nullopt;
    auto address = clientAddress(call);
    const std::int64_t window = clock_.unixSeconds() / 3600;
    if (profiles_.take(address, window, limits.profilesPerAddressPerHour)) {
        reserved = Reservation(&profiles_, std::move(address), window);
        return std::nullopt;
    }
    return refuseProfile(std::move(address));
}

// Works as admitProfile does, but per server day. The code plays no part in the limit; it only
// says whose refusal to count.
std::optional<HttpResponse> FraudControls::admitRedemption(const Call& call, const std::string& canonicalCode,
                                                           Reservation& reserved)
{
    const auto& limits = settings_.limits;
    if (!limits.enabled || limits.redemptionsPerAddressPerDay == 0 || exempt(call) || !limitsInMemory())
        return std::nullopt;
    auto address = clientAddress(call);
    const std::int64_t window = dayNumber(clock_.today());
    if (redemptions_.take(address, window, limits.redemptionsPerAddressPerDay)) {
        reserved = Reservation(&redemptions_, std::move(address), window);
        return std::nullopt;
    }
    return refuseRedemption(std::move(address), canonicalCode);
}

// Given a code, the refusal is filed under the code and the player is left out; an empty code
// files it under the player.
void FraudControls::refusedByStore(Control control, const PlayerKey& player, const std::string& canonicalCode)
{
    RefusalCount refusal;
    refusal.control = control;
    if (canonicalCode.empty())
        refusal.identity = player.identity;
    else
        refusal.referralCode = canonicalCode;
    count(std::move(refusal));
}

// Alike refusals of one day share an entry. If 100 arrive and the first one's write lasts
// throughout, the first job carries a count of 1 and the next a count of 99.
void FraudControls::count(RefusalCount refusal)
{
    refusals_[static_cast<std::size_t>(refusal.control)].fetch_add(1, std::memory_order_relaxed);
    refusal.day = clock_.today();
    refusal.count = 1;
    TallyKey key{static_cast<int>(refusal.control), refusal.day,
                 refusal.identity ? keyOf(PlayerKey{*refusal.identity}) : std::string(), refusal.referralCode,
                 refusal.address};
    std::unique_lock lock(tallyMutex_);
    auto [entry, added] = tally_.try_emplace(std::move(key), refusal);
    if (!added)
        ++entry->second.count;
    // The running job calls writePending() again when it succeeds, and that picks up this entry.
    if (writing_)
        return;
    writing_ = true;
    // writePending() locks the same mutex, which is not recursive, so it must be released first.
    lock.unlock();
    writePending();
}

// Runs only while writing_ is true, which makes the caller the single writer. Each successful
// write starts the next round, until a round finds the tally empty and ends the chain.
void FraudControls::writePending()
{
    std::vector<RefusalCount> batch;
    {
        std::lock_guard lock(tallyMutex_);
        if (tally_.empty()) {
            writing_ = false;
            tallyIdle_.notify_all();
            return;
        }
        // The entries are moved out under the lock and the store is called after it is released,
        // so new refusals can be tallied during the write and the callback can lock again.
        batch.reserve(tally_.size());
        for (auto& [key, refusal] : tally_)
            batch.push_back(std::move(refusal));
        tally_.clear();
    }
    store_.countRefusals(batch, clock_.unixSeconds(), [this](Result<Done> written) {
        if (written)
            return writePending();
        // Dropped counts only make the operator's list shorter; the refusals
        // themselves stand. Stop here, so a busy store is not asked again at once.
        spdlog::warn("refusal counts not written: {}", written.message());
        // Entries that arrived during the failed write stay in tally_ until the next refusal or
        // flush() starts a writer.
        std::lock_guard lock(tallyMutex_);
        writing_ = false;
        tallyIdle_.notify_all();
    });
}

// Waits for a running writer, then becomes the writer for what is left, as after a failed write.
// It returns after a failure too, since that also clears writing_. Refusals that keep arriving
// prolong the wait, so call it once requests have stopped.
void FraudControls::flush()
{
    std::unique_lock lock(tallyMutex_);
    tallyIdle_.wait(lock, [this] { return !writing_; });
    if (tally_.empty())
        return;
    // Set before unlocking, so that a count() in between adds its entry without starting a second
    // writer.
    writing_ = true;
    lock.unlock();
    writePending();
    lock.lock();
    tallyIdle_.wait(lock, [this] { return !writing_; });
}

std::string FraudControls::renderMetrics() const
{
    std::string out = "# HELP zorvane_limit_refusals_total Requests refused by a fraud control, by control.\n"
                      "# TYPE zorvane_limit_refusals_total counter\n";
    // The index is cast to Control, so the enum's values must run from 0 to kControlCount - 1
    // without gaps. Controls with no refusals are listed with 0.
    for (std::size_t i = 0; i < kControlCount; ++i)
        out += fmt::format("zorvane_limit_refusals_total{{control=\"{}\"}} {}\n",
                           controlName(static_cast<Control>(i)), refusals_[i].load(std::memory_order_relaxed));
    out += "# HELP zorvane_limit_counted_keys Players or addresses a rate limit of this process counts now.\n"
           "# TYPE zorvane_limit_counted_keys gauge\n";
    // These stay at 0 when the store keeps the limits, because the admit methods then take
    // nothing.
    out += fmt::format("zorvane_limit_counted_keys{{control=\"sync_rate\"}} {}\n", syncs_.size());
    out += fmt::format("zorvane_limit_counted_keys{{control=\"profile_rate\"}} {}\n", profiles_.size());
    out += fmt::format("zorvane_limit_counted_keys{{control=\"redemption_rate\"}} {}\n", redemptions_.size());
    return out;
}

} // namespace zorvane::server
