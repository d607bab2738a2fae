/*
 * Words a payout decision for its audit row, sorts a player's ledger rows into coin sources by
 * their reason, and ranks a day's refusals.
 */
#include "store/OperatorRecords.hpp"

#include "store/LedgerReasons.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace zorvane::server {

std::string decisionDetail(const Decision& decision, std::int64_t points, const std::string& method,
                           const std::string& account)
{
    if (decision.pay)
        return fmt::format("{} coins to {} {}, reference {}", points, method, account, decision.reference);
    return fmt::format("{} coins refunded ({} {}): {}", points, method, account, decision.reason);
}

void countLedgerRow(DeskPlayer& player, const std::string& reason, std::int64_t delta, std::int64_t at)
{
    auto& s = player.sources;
    if (reason == ledger::kSync) {
        s.syncs += delta;
        // Appended as read, so the list is oldest first only if the caller passes rows in that
        // order.
        player.syncs.push_back({at, delta});
    } else if (reason == ledger::kStart) {
        s.start += delta;
    } else if (reason == ledger::kReferral || reason == ledger::kReferralBonus) {
        s.referrals += delta;
    } else if (reason == ledger::kWithdrawalRejected) {
        s.refunds += delta;
    } else if (reason == ledger::kWithdrawal) {
        // A withdrawal's delta is negative: -500 adds 500 to the withdrawn total.
        s.withdrawn -= delta;
    } else if (reason.starts_with(ledger::kAdjustment)) {
        // Matched by prefix because more text follows the word; an unknown reason changes no
        // total.
        s.adjustments += delta;
    }
}

namespace {

template <class Flagged>
void sortByTotal(std::vector<Flagged>& list)
{
    // Stable, so totals 3, 5, 3 become 5, 3, 3 with the first 3 still ahead.
    std::stable_sort(list.begin(), list.end(),
                     [](const Flagged& a, const Flagged& b) { return a.totalRefusals > b.totalRefusals; });
}

} // namespace

void sortByRefusals(FlaggedDay& day)
{
    sortByTotal(day.players);
    sortByTotal(day.addresses);
}

} // namespace zorvane::server
