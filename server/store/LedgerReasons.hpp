#pragma once

namespace zorvane::server::ledger {

// The reason a ledger row gives for its change of a balance.
inline constexpr const char* kStart = "start";
inline constexpr const char* kSync = "sync";
inline constexpr const char* kReferral = "referral";
inline constexpr const char* kReferralBonus = "referral_bonus";
inline constexpr const char* kWithdrawal = "withdrawal";
inline constexpr const char* kWithdrawalRejected = "withdrawal_rejected";
// An operator's change starts with this, then names the operator and why.
inline constexpr const char* kAdjustment = "adjustment";

// Coins that play brought in, as an SQL list; refunds and operator
// adjustments are not issued coins.
inline constexpr const char* kEarningReasonsSql = "('start', 'sync', 'referral', 'referral_bonus')";

} // namespace zorvane::server::ledger
