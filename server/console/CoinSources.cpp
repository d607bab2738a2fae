/*
 * Adds one ledger row to the player's sums, choosing the sum by the row's reason; a reason that
 * fits no branch changes nothing.
 */
#include "console/DeskStore.hpp"

#include "store/LedgerReasons.hpp"

namespace zorvane::server {

void countLedgerRow(DeskPlayer& player, const std::string& reason, std::int64_t delta, std::int64_t at)
{
    auto& s = player.sources;
    if (reason == ledger::kSync) {
        s.syncs += delta;
        player.syncs.push_back({at, delta});
    } else if (reason == ledger::kStart) {
        s.start += delta;
    } else if (reason == ledger::kReferral || reason == ledger::kReferralBonus) {
        s.referrals += delta;
    } else if (reason == ledger::kWithdrawalRejected) {
        s.refunds += delta;
    } else if (reason == ledger::kWithdrawal) {
        // A row of -500 raises withdrawn by 500.
        s.withdrawn -= delta;
    } else if (reason.starts_with(ledger::kAdjustment)) {
        // Matched by prefix, so a longer reason counts too.
        s.adjustments += delta;
    }
}

} // namespace zorvane::server
