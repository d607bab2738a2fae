/*
 * Limits how often players and addresses may sync, create profiles and redeem codes, and keeps
 * count of the refusals. The admit methods take one unit from a WindowCounter and answer nothing
 * when the request may go on, or a 429 when the limit is used up. Refusals go through count() into
 * a tally that merges equal ones, and writePending() carries it to the store in batches.
 * tallyMutex_ guards the tally and the writing_ flag, which keeps at most one write under way.
 */
#include "endpoints/FraudControls.hpp"

#include "endpoints/EndpointSupport.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <functional>
#include <spdlog/spdlog.h>

namespace zorvane::server {
namespace {

bool isLoopback(const std::string& address)
{
    in_addr v4{};
    // The top byte of the address in host order decides, so all of 127.x.x.x counts, not just one
    // address.
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    // An IPv4 address mapped into IPv6 has its four bytes at 12 to 15, so byte 12 is the one to
    // compare with 127.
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

std::string keyOf(const PlayerKey& player)
{
    // Raw bytes with an explicit length, so a zero byte inside the identity does not cut the key
    // short.
    return std::string(reinterpret_cast<const char*>(player.identity.data()), player.identity.size());
}

HttpResponse tooManyRequests() { return refusal(Failure::limited, "too many requests"); }

} // namespace

// ---------------------------------------------------------------- windows

WindowCounter::Shard& WindowCounter::shardOf(std::string_view key)
{
    // A key maps to the same shard each time, so that shard's mutex is enough to guard its count.
    return shards_[std::hash<std::string_view>{}(key) % kShards];
}

// Takes one unit if the window has any left. With a limit of 3, the first three calls raise the
// count to 3 and return true; the fourth returns false and leaves the count as it is.
bool WindowCounter::take(std::string_view key, std::int64_t window, std::int64_t limit)
{
    auto& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    if (window > shard.newestWindow) {
        shard.newestWindow = window;
        // The first call in a newer window clears out the older slots. This relies on window
        // numbers that grow with time.
        std::erase_if(shard.slots, [window](const auto& entry) { return entry.second.window < window; });
    }
    auto found = shard.slots.find(std::string(key));
    if (found == shard.slots.end()) {
        // At the cap a new key is let through uncounted, which bounds the memory; keys already
        // held are still limited.
        if (shard.slots.size() >= kMaxKeysPerShard)
            return true;
        found = shard.slots.emplace(std::string(key), Slot{window, 0}).first;
    }
    auto& slot = found->second;
    if (slot.window != window)
        slot = Slot{window, 0};
    if (slot.count >= limit)
        return false;
    ++slot.count;
    return true;
}

// Returns a unit only to the window it was taken from. Once the slot has moved on, nothing
// changes, so a late return cannot enlarge the new window's allowance.
void WindowCounter::giveBack(std::string_view key, std::int64_t window)
{
    auto& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.slots.find(std::string(key));
    if (found != shard.slots.end() && found->second.window == window && found->second.count > 0)
        --found->second.count;
}

// ---------------------------------------------------------------- controls

FraudControls::FraudControls(Store& store, const Settings& settings, const DayClock& clock)
    : store_(store), settings_(settings), clock_(clock)
{
}

// Does not wait for a write under way, whose callback uses `this`; call flush() first.
FraudControls::~FraudControls() = default;

std::string FraudControls::clientAddress(const Call& call) const
{
    return clientAddressOf(call, settings_.trustedProxies);
}

bool FraudControls::exempt(const Call& call) const
{
    // A request with a forwarded address is not exempt even from a loopback peer, so clients
    // behind a proxy on this machine stay limited.
    return settings_.limits.exemptLoopback && call.forwardedFor.empty() && isLoopback(call.peerAddress);
}

std::optional<HttpResponse> FraudControls::admitSync(const Call& call, const PlayerKey& player)
{
    const auto& limits = settings_.limits;
    // A limit of 0 must leave here: take() would refuse every request, since a count of 0 already
    // reaches it.
    if (!limits.enabled || limits.playerSyncsPerMinute == 0 || exempt(call))
        return std::nullopt;
    // Windows are whole clock minutes: seconds 119 and 120 fall in windows 1 and 2, so the count
    // starts anew between them.
    if (syncs_.take(keyOf(player), clock_.unixSeconds() / 60, limits.playerSyncsPerMinute))
        return std::nullopt;
    RefusalCount refusal;
    refusal.control = Control::syncRate;
    refusal.identity = player.identity;
    count(std::move(refusal));
    return tooManyRequests();
}

std::optional<HttpResponse> FraudControls::admitProfile(const Call& call, Reservation& reserved)
{
    const auto& limits = settings_.limits;
    if (!limits.enabled || limits.profilesPerAddressPerHour == 0 || exempt(call))
        return std::nullopt;
    auto address = clientAddress(call);
    const std::int64_t window = clock_.unixSeconds() / 3600;
    if (profiles_.take(address, window, limits.profilesPerAddressPerHour)) {
        // The reservation carries the window of the take, so the unit can go back to that same
        // hour. It is set only when the request is admitted.
        reserved = Reservation(&profiles_, std::move(address), window);
        return std::nullopt;
    }
    RefusalCount refusal;
    refusal.control = Control::profileRate;
    refusal.address = std::move(address);
    count(std::move(refusal));
    return tooManyRequests();
}

std::optional<HttpResponse> FraudControls::admitRedemption(const Call& call, const std::string& canonicalCode,
                                                           Reservation& reserved)
{
    const auto& limits = settings_.limits;
    if (!limits.enabled || limits.redemptionsPerAddressPerDay == 0 || exempt(call))
        return std::nullopt;
    auto address = clientAddress(call);
    // The window is the server day, so the count starts anew when the clock's day marker changes.
    const std::int64_t window = dayNumber(clock_.today());
    if (redemptions_.take(address, window, limits.redemptionsPerAddressPerDay)) {
        reserved = Reservation(&redemptions_, std::move(address), window);
        return std::nullopt;
    }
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

// For refusals the store decided. An empty code books the refusal on the player, any other on the
// code.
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

void FraudControls::count(RefusalCount refusal)
{
    refusals_[static_cast<std::size_t>(refusal.control)].fetch_add(1, std::memory_order_relaxed);
    refusal.day = clock_.today();
    refusal.count = 1;
    // Refusals that agree in control, day, player, code and address share one entry: three of them
    // become one row with a count of 3.
    TallyKey key{static_cast<int>(refusal.control), refusal.day,
                 refusal.identity ? keyOf(PlayerKey{*refusal.identity}) : std::string(), refusal.referralCode,
                 refusal.address};
    std::unique_lock lock(tallyMutex_);
    auto [entry, added] = tally_.try_emplace(std::move(key), refusal);
    if (!added)
        ++entry->second.count;
    // The write under way looks at the tally again when it succeeds, so this entry need not start
    // another.
    if (writing_)
        return;
    writing_ = true;
    // writePending() locks the same mutex, so it must be free by then.
    lock.unlock();
    writePending();
}

// Call with writing_ set and the mutex free. Each successful write leads to another round, until
// the tally is empty and the flag is cleared. After a failed write, counts that arrived meanwhile
// stay in the tally until the next count() or flush().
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
        batch.reserve(tally_.size());
        for (auto& [key, refusal] : tally_)
            batch.push_back(std::move(refusal));
        tally_.clear();
    }
    // Called without the lock, since the callback takes it and may run before this call returns.
    store_.countRefusals(batch, clock_.unixSeconds(), [this](Result<Done> written) {
        if (written)
            return writePending();
        // Dropped counts only make the operator's list shorter; the refusals
        // themselves stand. Stop here, so a busy store is not asked again at once.
        spdlog::warn("refusal counts not written: {}", written.message());
        std::lock_guard lock(tallyMutex_);
        writing_ = false;
        tallyIdle_.notify_all();
    });
}

// Blocks until the tally is written or a write has failed. It must not run on the thread that
// delivers the store's answers, or the wait would not end.
void FraudControls::flush()
{
    std::unique_lock lock(tallyMutex_);
    tallyIdle_.wait(lock, [this] { return !writing_; });
    if (tally_.empty())
        return;
    // Reached when a failed write left counts behind; they get one more attempt here.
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
    // Controls are used as array indexes, so their values must run from 0 to kControlCount - 1.
    // Those without refusals are listed with 0.
    for (std::size_t i = 0; i < kControlCount; ++i)
        out += fmt::format("zorvane_limit_refusals_total{{control=\"{}\"}} {}\n",
                           controlName(static_cast<Control>(i)), refusals_[i].load(std::memory_order_relaxed));
    return out;
}

} // namespace zorvane::server
