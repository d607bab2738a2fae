#pragma once

#include "core/Result.hpp"
#include "core/Sha256.hpp"
#include "store/OperatorRecords.hpp"
#include "store/StoreTables.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::server {

// One row of a table, column by column as StoreTables lists them.
using TableRowSink = std::function<void(const TableSpec& table, const TableRow& row)>;
// The next row to import; nullopt at the end.
using TableRowSource = std::function<std::optional<std::pair<const TableSpec*, TableRow>>()>;

// Everything operators do to the database, beside running servers: the admin
// commands and the console both go through it. Calls are synchronous and each
// is its own short transaction, so the servers only wait a moment; an object
// is used by one thread at a time (the console keeps one on its worker).
// Every change an operator makes by name is audited in the same transaction.
class OperatorStore {
public:
    virtual ~OperatorStore() = default;

    // Content the app shows: notices, links, banners, switches, ad ids.
    virtual std::vector<std::pair<std::string, std::string>> content() = 0;
    virtual std::optional<std::string> content(const std::string& key) = 0;
    // Audited with the value it replaces.
    virtual Result<Done> setContent(const std::string& key, const std::string& value, const std::string& operatorName,
                                    std::int64_t now) = 0;

    // Withdrawal requests, oldest first.
    virtual std::vector<WithdrawalRecord> withdrawals(const WithdrawalFilter& filter) = 0;
    // All or nothing: every request must be pending (and, to be paid, of a
    // player not on hold). A rejection gives the coins back with a ledger row.
    // A refusal's message names the request it stopped at.
    virtual Result<std::vector<WithdrawalRecord>> decide(const Decision& decision) = 0;
    // The players behind requests, with where their coins came from.
    virtual std::vector<DeskPlayer> players(const std::vector<std::string>& codes) = 0;
    virtual std::vector<EarningHistory> earningHistories(const std::vector<std::string>& playerCodes,
                                                         const DayWindow& window) = 0;
    // For each payment account: how many players asked for a payout to it.
    virtual std::map<std::string, std::int64_t> playersPerAccount(const std::vector<std::string>& accounts) = 0;

    // One player, by its referral code, with its newest `ledgerLimit` ledger rows.
    virtual std::optional<PlayerDetail> player(const std::string& canonicalCode, int ledgerLimit) = 0;
    // Adds `delta` (negative to take coins off) with a ledger row naming the
    // operator and the reason; answers the new balance.
    virtual Result<std::int64_t> adjustBalance(const std::string& canonicalCode, std::int64_t delta,
                                               const std::string& reason, const std::string& operatorName,
                                               std::int64_t now) = 0;
    // A held player's withdrawals are not paid until it is released.
    virtual Result<Done> hold(const std::string& code, const std::string& reason, const std::string& operatorName,
                              std::int64_t now) = 0;
    virtual Result<Done> release(const std::string& code, const std::string& operatorName, std::int64_t now) = 0;
    virtual std::optional<PlayerHold> holdOf(const std::string& code) = 0;
    // Who redeemed this player's code, newest first.
    virtual std::vector<Redeemer> redeemersOf(const std::string& code) = 0;

    // The fraud controls' refusals of one server day.
    virtual FlaggedDay flagged(const std::string& day) = 0;

    // Operator accounts of the console.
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

    // Console sessions, kept by the hash of their token.
    virtual void createSession(const Digest& tokenHash, std::int64_t operatorId, std::int64_t now,
                               std::int64_t expiresAt) = 0;
    // The account of a live session; nothing when it is unknown or expired.
    virtual std::optional<OperatorAccount> session(const Digest& tokenHash, std::int64_t now) = 0;
    virtual void endSession(const Digest& tokenHash) = 0;
    virtual void endSessionsOf(std::int64_t operatorId) = 0;

    // The dashboard and the audit trail.
    virtual DashboardFigures dashboard(const DayWindow& window) = 0;
    virtual std::vector<OperatorAction> recentActions(int limit) = 0;
    virtual ActionPage actions(std::int64_t offset, int limit) = 0;
    // An audit row for what is not recorded with its own change (operator accounts).
    virtual void recordAction(const OperatorAction& action) = 0;

    // The database as a whole.
    // Every balance against the sum of its ledger, from one consistent snapshot.
    virtual LedgerReport checkLedger() = 0;
    virtual int schemaVersion() = 0;
    // Every row of every table, from one consistent snapshot, in a fixed order.
    virtual void exportRows(const TableRowSink& sink) = 0;
    // All or nothing, into a database without players; content rows replace the defaults.
    virtual Result<std::int64_t> importRows(const TableRowSource& source) = 0;
};

} // namespace zorvane::server
