/*
 * Turns roles into their names and back. parseRole compares against roleName, so both directions
 * share one spelling; the match is exact, and an unknown name gives nothing.
 */
#include "console/OperatorRole.hpp"

namespace zorvane::server {

const char* roleName(OperatorRole role)
{
    switch (role) {
    case OperatorRole::viewer: return "viewer";
    case OperatorRole::payer: return "payer";
    case OperatorRole::admin: return "admin";
    }
    return "viewer";
}

std::optional<OperatorRole> parseRole(std::string_view name)
{
    for (const auto role : {OperatorRole::viewer, OperatorRole::payer, OperatorRole::admin})
        if (name == roleName(role))
            return role;
    return std::nullopt;
}

} // namespace zorvane::server
