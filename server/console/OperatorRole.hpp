#pragma once

#include <optional>
#include <string_view>

namespace zorvane::server {

// What an operator account may do. Each role may also do everything of the
// roles before it: a viewer reads; a payer also decides withdrawals and holds
// players; an admin also changes content, adjusts balances and manages operators.
enum class OperatorRole { viewer, payer, admin };

const char* roleName(OperatorRole role);
std::optional<OperatorRole> parseRole(std::string_view name);

inline bool roleAllows(OperatorRole held, OperatorRole needed)
{
    return static_cast<int>(held) >= static_cast<int>(needed);
}

} // namespace zorvane::server
