#pragma once

#include "http/HttpTypes.hpp"
#include "store/OperatorRecords.hpp"

#include <nlohmann/json.hpp>

namespace zorvane::server {

// Text that is not UTF-8 (none should be stored, but a player typed it) is
// answered with replacement characters rather than failing the answer.
HttpResponse jsonResponse(int status, const nlohmann::json& body);
nlohmann::json errorJson(const std::string& why);

nlohmann::json toJson(const DashboardFigures& figures);
nlohmann::json toJson(const WithdrawalRecord& withdrawal);
nlohmann::json toJson(const std::vector<WithdrawalRecord>& rows, const std::vector<EarningHistory>& histories,
                      const std::vector<std::string>& days);
nlohmann::json toJson(const std::vector<std::pair<std::string, std::string>>& content);
nlohmann::json toJson(const PlayerDetail& player);

} // namespace zorvane::server
