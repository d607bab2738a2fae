/*
 * Carries out the operator's commands against the store and reports in plain text. The methods
 * share nothing but the store and two streams, so none depends on another having run first;
 * complaints go to err_ and the return value is the exit code. Payouts and rejections check their
 * text first and then leave the decision to the store, which may refuse it. Tables pass free text
 * through shown() before printing it.
 */
#include "admin/AdminCommands.hpp"

#include "core/ReferralCode.hpp"
#include "core/Text.hpp"
#include "store/ContentKeys.hpp"
#include "admin/AuditedCommands.hpp"
#include "admin/DecisionChecks.hpp"
#include "admin/StoreDump.hpp"
#include "store/OperatorStore.hpp"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace zorvane::server {
namespace {

// Everything shown may hold text a player typed.
std::string shown(const std::string& text) { return withoutControlCharacters(text); }

// tm_year counts from 1900 and tm_mon from 0, hence the additions: 0 seconds gives year 70, month
// 0, day 1 and prints as 1970-01-01T00:00:00Z.
std::string isoTime(std::int64_t unixSeconds)
{
    const std::time_t t = unixSeconds;
    std::tm utc{};
    gmtime_r(&t, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

} // namespace

int AdminCommands::listContent()
{
    // Values pass through shown() so that a line break inside one cannot split its entry;
    // getContent prints the value exactly as stored.
    for (const auto& [key, value] : store_.content())
        out_ << key << '\t' << shown(value) << '\n';
    return 0;
}

int AdminCommands::getContent(const std::string& key)
{
    const auto value = store_.content(key);
    if (!value) {
        err_ << "no content key \"" << shown(key) << "\"\n";
        return 1;
    }
    out_ << *value << '\n';
    return 0;
}

int AdminCommands::listWithdrawals(const std::optional<std::string>& status)
{
    // An unknown status is refused, since an empty table would read as if there were no such
    // withdrawals. No status at all lists every one.
    if (status && *status != "pending" && *status != "paid" && *status != "rejected") {
        err_ << "status must be pending, paid or rejected\n";
        return 1;
    }
    WithdrawalFilter filter;
    filter.status = status;
    filter.limit = std::numeric_limits<int>::max();  // the whole history
    const auto rows = store_.withdrawals(filter);
    out_ << fmt::format("{:>6}  {:<12}  {:>8}  {:<6}  {:<8}  {:<10}  {:<24}  {}\n", "id", "player", "points", "method",
                        "status", "day", "to", "reference or reason");
    // The widths match the heading's and are minimums: a longer text pushes the rest of its row to
    // the right and is not cut. The last column is the reference for a paid row and the reason
    // field for any other, pending included.
    for (const auto& w : rows)
        out_ << fmt::format("{:>6}  {:<12}  {:>8}  {:<6}  {:<8}  {:<10}  {:<24}  {}\n", w.id, w.playerCode, w.points,
                            shown(w.method), w.status, w.day, shown(w.destination),
                            shown(w.status == "paid" ? w.reference : w.reason));
    return 0;
}

int AdminCommands::payWithdrawal(std::int64_t id, const std::string& reference)
{
    // decisionText returns the trimmed text, and that is what goes to the store: " TX 91 " becomes
    // "TX 91". Blanks alone or 65 characters end here with 2, before the store is touched; a
    // refusal by the store ends with 1.
    const auto checked = decisionText(reference, kMostReferenceCharacters);
    if (!checked) {
        err_ << fmt::format("the payout reference must be 1 to {} characters without control characters\n",
                            kMostReferenceCharacters);
        return 2;
    }
    const auto decided = store_.decide(Decision{{id}, true, *checked, {}, commandLineActor(), now()});
    if (!decided) {
        err_ << decided.message() << '\n';
        return 1;
    }
    // The decision names a single id, so a successful answer is taken to hold that withdrawal in
    // front.
    const auto& w = decided->front();
    out_ << fmt::format("withdrawal {} paid: {} coins by {} to {}, reference {}\n", id, w.points, shown(w.method),
                        shown(w.destination), shown(w.reference));
    return 0;
}

int AdminCommands::rejectWithdrawal(std::int64_t id, const std::string& reason)
{
    const auto checked = decisionText(reason, kMostReasonCharacters);
    if (!checked) {
        err_ << fmt::format("the reason must be 1 to {} characters without control characters\n", kMostReasonCharacters);
        return 2;
    }
    const auto decided = store_.decide(Decision{{id}, false, {}, *checked, commandLineActor(), now()});
    if (!decided) {
        err_ << decided.message() << '\n';
        return 1;
    }
    const auto& w = decided->front();
    out_ << fmt::format("withdrawal {} rejected: {} coins returned to {}\n", id, w.points, w.playerCode);
    return 0;
}

int AdminCommands::showPlayer(const std::string& code)
{
    const auto canonical = canonicalReferralCode(code);
    // A code that cannot be put in canonical form skips the lookup and gets the same answer as one
    // that no player has.
    const auto report = canonical ? store_.player(*canonical, 0) : std::nullopt;
    if (!report) {
        err_ << "no player with referral code \"" << shown(code) << "\"\n";
        return 1;
    }
    const auto& p = *report;
    // A ledger sum of 100 against a balance of 120 adds the warning, yet the exit code stays 0.
    // checkLedger is the command whose exit code reports a mismatch.
    out_ << "referral code: " << p.referralCode << '\n'
         << "balance: " << p.coins << '\n'
         << fmt::format("ledger: {} rows, sum {}{}\n", p.ledgerRows, p.ledgerSum,
                        p.ledgerSum == p.coins ? "" : "  (DOES NOT MATCH THE BALANCE)")
         << fmt::format("turns: spin {}, lucky spin {}, scratch {}, daily {}, math {}, watch {}\n", p.spin, p.luckySpin,
                        p.scratch, p.daily, p.math, p.watch)
         << "day: " << p.day << '\n'
         << "created: " << isoTime(p.createdAt) << '\n'
         << "pending withdrawals: " << p.pendingWithdrawals << '\n'
         << "redeemed code: " << (p.redeemedCode ? *p.redeemedCode : "none") << '\n';
    return 0;
}

int AdminCommands::checkLedger()
{
    const auto report = store_.checkLedger();
    for (const auto& m : report.mismatches)
        out_ << fmt::format("MISMATCH {}: balance {}, ledger sum {}, last balance_after {}\n", m.referralCode, m.coins,
                            m.ledgerSum, m.lastBalanceAfter ? std::to_string(*m.lastBalanceAfter) : "none");
    if (!report.mismatches.empty()) {
        out_ << fmt::format("ledger check FAILED: {} of {} players do not match their ledger\n",
                            report.mismatches.size(), report.players);
        return 1;
    }
    out_ << fmt::format("ledger check passed: {} players, {} ledger rows, every balance equals its ledger\n",
                        report.players, report.ledgerRows);
    return 0;
}

int AdminCommands::exportData(std::ostream& out)
{
    StoreDumpWriter writer(out, store_.schemaVersion());
    store_.exportRows([&writer](const TableSpec& table, const TableRow& row) { writer.row(table, row); });
    const auto rows = writer.finish();
    // A stream's error state stays set, so this one test after the end line also catches a write
    // that failed on an earlier row.
    if (!out) {
        err_ << "export failed: cannot write the output\n";
        return 1;
    }
    // The count goes to err_ so that it cannot mix with the rows when the export is written to
    // standard output.
    err_ << fmt::format("exported {} rows\n", rows);
    return 0;
}

int AdminCommands::importData(std::istream& in)
{
    try {
        StoreDumpReader reader(in);
        if (reader.schemaVersion() != store_.schemaVersion()) {
            err_ << fmt::format("import refused: the export has schema version {}, this database {}\n",
                                reader.schemaVersion(), store_.schemaVersion());
            return 1;
        }
        // The store pulls rows one at a time from the reader. A malformed or cut file makes next()
        // throw inside importRows, and the catch below receives it; the message there relies on
        // importRows undoing what it had already written.
        const auto imported = store_.importRows([&reader] { return reader.next(); });
        if (!imported) {
            err_ << "import refused: " << imported.message() << '\n';
            return 1;
        }
        out_ << fmt::format("imported {} rows\n", imported.value());
        return 0;
    } catch (const std::runtime_error& error) {
        err_ << "import failed, nothing was changed: " << shown(error.what()) << '\n';
        return 1;
    }
}

int AdminCommands::listFlagged(const std::string& day)
{
    // Only the shape is checked, so month 13 passes. What passes holds nothing but digits and
    // dashes, so the day can be printed below without shown().
    const bool wellFormed = day.size() == 10 && day[4] == '-' && day[7] == '-' &&
                            std::all_of(day.begin(), day.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
    if (!wellFormed) {
        err_ << "the day must be written YYYY-MM-DD\n";
        return 1;
    }
    // Heading and rows loop over this same array, so a control added here gets its column in both.
    // The enum value is also the index into refusals.
    constexpr Control playerControls[] = {Control::dailyCeiling, Control::syncRate, Control::redemptionRate,
                                          Control::codeRedemptions};
    const auto flagged = store_.flagged(day);
    const auto& players = flagged.players;
    if (players.empty()) {
        out_ << "no flagged players on " << day << '\n';
    } else {
        out_ << fmt::format("flagged players on {}: {}\n", day, players.size());
        out_ << fmt::format("{:<12}", "player");
        for (const auto control : playerControls)
            out_ << fmt::format("  {:>16}", controlName(control));
        out_ << fmt::format("  {:>10}  {}\n", "balance", "pending withdrawals");
        for (const auto& p : players) {
            out_ << fmt::format("{:<12}", p.referralCode);
            for (const auto control : playerControls)
                out_ << fmt::format("  {:>16}", p.refusals[static_cast<std::size_t>(control)]);
            out_ << fmt::format("  {:>10}  {} ({} coins)\n", p.coins, p.pendingWithdrawals, p.pendingCoins);
        }
    }
    // Addresses are listed even when no player was flagged, and an empty list prints nothing.
    const auto& addresses = flagged.addresses;
    if (!addresses.empty()) {
        constexpr Control addressControls[] = {Control::profileRate, Control::redemptionRate};
        out_ << fmt::format("refused addresses on {}: {}\n", day, addresses.size());
        out_ << fmt::format("{:<39}", "address");
        for (const auto control : addressControls)
            out_ << fmt::format("  {:>16}", controlName(control));
        out_ << '\n';
        for (const auto& a : addresses) {
            out_ << fmt::format("{:<39}", shown(a.address));
            for (const auto control : addressControls)
                out_ << fmt::format("  {:>16}", a.refusals[static_cast<std::size_t>(control)]);
            out_ << '\n';
        }
    }
    return 0;
}

} // namespace zorvane::server
