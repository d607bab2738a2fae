#pragma once

#include "console/OperatorRole.hpp"
#include "core/Result.hpp"
#include "core/Sha256.hpp"
#include "store/OperatorStore.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::server {

struct OperatorAccount {
    std::int64_t id = 0;
    std::string name;
    std::int64_t createdAt = 0;
    OperatorRole role = OperatorRole::viewer;
};

struct OperatorCredential {
    OperatorAccount account;
    std::string passwordHash;
    std::optional<std::string> totpSecret;  // base32; set once a second factor is enrolled
};

// What the dashboard shows. The per-day series run over `days`, oldest first.
struct DashboardFigures {
    std::int64_t players = 0;
    std::int64_t seenToday = 0;
    std::int64_t seenLast7Days = 0;
    std::int64_t impressionsToday = 0;
    std::int64_t coinsIssuedToday = 0;
    std::int64_t outstandingCoins = 0;
    std::int64_t pendingWithdrawals = 0;
    std::int64_t pendingCoins = 0;
    std::int64_t flaggedToday = 0;
    std::vector<std::string> days;
    std::vector<std::int64_t> seenPerDay;
    std::vector<std::int64_t> issuedPerDay;
    std::vector<std::int64_t> withdrawnPerDay;  // requested that day, whatever became of it
    std::vector<std::int64_t> paidPerDay;       // by the day of the decision
    std::vector<std::int64_t> refundedPerDay;   // rejected, by the day of the decision
};

// The days the dashboard covers and how a moment maps to a server day.
struct DayWindow {
    std::vector<std::string> days;  // oldest first; the last one is today
    std::int64_t since = 0;         // unix seconds at or before the start of the first day
    std::function<std::string(std::int64_t unixSeconds)> dayOf;
};

struct OperatorAction {
    std::string operatorName;
    std::string action;  // "pay", "reject", "adjust", "content", "login"
    std::string target;
    std::string detail;
    std::int64_t at = 0;
    std::optional<std::string> previous;  // a content change: the value before
};

struct ActionPage {
    std::vector<OperatorAction> actions;  // newest first
    std::int64_t total = 0;
};

struct PlayerFlag {
    std::string day;
    std::string control;
    std::int64_t count = 0;
};

struct ConsoleWithdrawal {
    std::int64_t id = 0;
    std::string playerCode;
    std::int64_t points = 0;
    std::string method;
    std::string destination;
    std::string status;
    std::string day;
    std::int64_t createdAt = 0;
    std::optional<OperatorAction> decision;
};

struct WithdrawalFilter {
    std::optional<std::string> status;
    std::optional<std::string> method;
    int limit = 200;
};

// Beside a withdrawal request: how its player came by the coins.
struct EarningHistory {
    std::string playerCode;
    std::int64_t balance = 0;
    std::int64_t createdAt = 0;
    std::int64_t earnedTotal = 0;
    std::int64_t withdrawnTotal = 0;
    std::vector<std::int64_t> earnedPerDay;  // over the window's days
    std::vector<PlayerFlag> flags;
};

struct LedgerLine {
    std::int64_t id = 0;
    std::int64_t delta = 0;
    std::string reason;
    std::int64_t balanceAfter = 0;
    std::int64_t createdAt = 0;
};

struct PlayerDetail : PlayerReport {
    std::vector<LedgerLine> ledger;  // newest first, at most the limit asked for
    std::vector<ConsoleWithdrawal> withdrawals;
    std::vector<PlayerFlag> flags;
};

// What the operator console and the operator account commands need from the
// database. Calls are synchronous: the console runs them on its own worker.
class DeskStore;

class ConsoleStore {
public:
    virtual ~ConsoleStore() = default;

    // The withdrawal desk, holds and the flagged lists, on the same connection.
    virtual DeskStore& desk() = 0;

    virtual Result<Done> addOperator(const std::string& name, const std::string& passwordHash, OperatorRole role,
                                     std::int64_t now) = 0;
    // Also ends every session of the account.
    virtual Result<Done> removeOperator(const std::string& name) = 0;
    virtual std::vector<OperatorAccount> operators() = 0;
    virtual std::optional<OperatorCredential> credential(const std::string& name) = 0;
    // Each also ends every session of the account.
    virtual Result<Done> setPassword(const std::string& name, const std::string& passwordHash) = 0;
    virtual Result<Done> setSecondFactor(const std::string& name, const std::optional<std::string>& totpSecret) = 0;
    // Takes a second-factor code's time step once: false when this or a later
    // step was used already, so a code seen over a shoulder cannot be replayed.
    virtual bool useTotpStep(std::int64_t operatorId, std::int64_t step) = 0;

    virtual void createSession(const Digest& tokenHash, std::int64_t operatorId, std::int64_t now,
                               std::int64_t expiresAt) = 0;
    // The account of a live session; nothing when it is unknown or expired.
    virtual std::optional<OperatorAccount> session(const Digest& tokenHash, std::int64_t now) = 0;
    virtual void endSession(const Digest& tokenHash) = 0;
    virtual void endSessionsOf(std::int64_t operatorId) = 0;

    virtual DashboardFigures dashboard(const DayWindow& window) = 0;
    virtual std::vector<OperatorAction> recentActions(int limit) = 0;
    virtual ActionPage actions(std::int64_t offset, int limit) = 0;
    // An audit row for what is not recorded with its own change (operator accounts).
    virtual void recordAction(const OperatorAction& action) = 0;

    virtual std::vector<ConsoleWithdrawal> withdrawals(const WithdrawalFilter& filter) = 0;
    virtual std::vector<EarningHistory> earningHistories(const std::vector<std::string>& playerCodes,
                                                         const DayWindow& window) = 0;
    // Pays or rejects a pending request; a rejection gives the coins back with
    // a ledger row. The decision is recorded with its operator in the same transaction.
    virtual Result<ConsoleWithdrawal> decideWithdrawal(std::int64_t id, bool pay, const std::string& operatorName,
                                                       std::int64_t now) = 0;

    virtual std::optional<PlayerDetail> player(const std::string& canonicalCode, int ledgerLimit) = 0;
    // Adds `delta` (negative to take coins off) with a ledger row naming the
    // operator and the reason; answers the new balance.
    virtual Result<std::int64_t> adjustBalance(const std::string& canonicalCode, std::int64_t delta,
                                               const std::string& reason, const std::string& operatorName,
                                               std::int64_t now) = 0;

    virtual std::vector<std::pair<std::string, std::string>> content() = 0;
    virtual Result<Done> setContent(const std::string& key, const std::string& value, const std::string& operatorName,
                                    std::int64_t now) = 0;
};

} // namespace zorvane::server
