#pragma once

#include "console/ConsolePages.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::server::pages {

struct AccountView {
    std::string role;
    bool secondFactor = false;
    // Offered while no second factor is enrolled.
    std::string newSecret;
    std::string enrolmentUri;
    std::optional<std::string> qrCode;  // SVG
    std::string error;                  // beside the form it belongs to
    std::string errorFor;               // "password", "second-factor"
};
std::string account(const Frame& frame, const AccountView& view);

struct AuditView {
    ActionPage page;
    std::int64_t pageNumber = 1;  // from 1
    int pageSize = 50;
};
std::string audit(const Frame& frame, const AuditView& view);

// A change that asks once more: the same form again, with confirmed=1.
std::string confirmation(const Frame& frame, const std::string& title, const std::string& question,
                         const std::string& action, const std::vector<std::pair<std::string, std::string>>& fields,
                         const std::string& confirmLabel, const std::string& backLink);

// The console port's own front page.
std::string consoleHome();

} // namespace zorvane::server::pages
