#pragma once

#include "http/Form.hpp"
#include "store/OperatorRecords.hpp"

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


// One content form just refused or saved: its message stands beside it (in
// view after the page opens at the form), a refused one keeps what was typed.
struct EditorState {
    std::string key;
    const Form* typed = nullptr;
    std::string error;
    std::string notice;
};

// Addresses of this server ("/static/...") are shown under `publicBase`.
std::string content(const Frame& frame, const std::vector<std::pair<std::string, std::string>>& values,
                    const std::string& publicBase, const EditorState& state = {});

// A refused adjustment, shown again as typed with the reason beside its field.
struct AdjustForm {
    std::string delta, reason;
    std::string deltaError, reasonError;
};

// `extra`: the risk, hold and redeemers cards, shown after the player's figures.
std::string player(const Frame& frame, const std::string& askedCode, const std::optional<PlayerDetail>& detail,
                   const std::string& extra = {}, const AdjustForm& adjust = {});

} // namespace zorvane::server::pages
