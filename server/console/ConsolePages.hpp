#pragma once

#include "console/ConsoleStore.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::server::pages {

// What every page of a logged-in operator carries.
struct Frame {
    std::string operatorName;
    std::string csrf;
    std::string section;  // "dashboard", "withdrawals", "content", "players"
    std::string notice;   // a confirmation shown at the top
    OperatorRole role = OperatorRole::admin;  // forms the role may not send are left out
};

// A page of the console around `body`: its header, navigation and notice.
std::string framed(const std::optional<Frame>& frame, const std::string& title, const std::string& body);
std::string hiddenCsrf(const std::string& csrf);

// `next` is the console page to land on after the login (empty: the dashboard).
std::string login(const std::string& csrf, const std::string& error, const std::string& name, const std::string& next);
std::string message(const std::optional<Frame>& frame, const std::string& title, const std::string& text,
                    const std::string& backLink);

std::string dashboard(const Frame& frame, const DashboardFigures& figures, const std::vector<OperatorAction>& actions);

struct WithdrawalView {
    std::string status;  // "pending", "paid", "rejected" or "all"
    std::string method;  // "Paytm", "Paypal", "GPay" or "all"
    std::vector<ConsoleWithdrawal> rows;
    std::map<std::string, EarningHistory> histories;  // by referral code
    std::vector<std::string> days;
};
std::string withdrawals(const Frame& frame, const WithdrawalView& view);

// Addresses of this server ("/static/...") are shown under `publicBase`.
std::string content(const Frame& frame, const std::vector<std::pair<std::string, std::string>>& values,
                    const std::string& publicBase);

std::string player(const Frame& frame, const std::string& askedCode, const std::optional<PlayerDetail>& detail);

} // namespace zorvane::server::pages
