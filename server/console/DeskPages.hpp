#pragma once

#include "console/ConsolePages.hpp"
#include "console/WithdrawalDesk.hpp"

#include <string>
#include <vector>

namespace zorvane::server::pages {

std::string desk(const Frame& frame, const DeskPage& page);

// The confirmation of a decision: every request's method, account and
// rupees, their count and sum; the reference or reason asked beside it.
struct ReviewForm {
    bool pay = true;
    std::vector<DeskRow> rows;
    std::string reference;
    std::string reason;
    std::string error;  // shown beside the field, the input kept
};
std::string review(const Frame& frame, const ReviewForm& form);

std::string flagged(const Frame& frame, const std::string& day, const std::vector<std::string>& days,
                    const FlaggedDay& flagged);

std::string playerRisk(const Frame& frame, const std::string& code, const RiskScore& risk,
                       const std::optional<PlayerHold>& hold, const std::vector<Redeemer>& redeemers,
                       const std::string& holdError, const std::string& holdNotice = {});

// "2 requests: 1 Paytm, 1 GPay, ₹400.00 in all"
std::string decisionSummary(const std::vector<DeskRow>& rows);

} // namespace zorvane::server::pages
