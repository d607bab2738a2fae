/*
 * Brings a sent referral code to one upper-case form, so either case compares equal, or refuses
 * it.
 */
#include "core/ReferralCode.hpp"


namespace zorvane::server {

std::optional<std::string> canonicalReferralCode(std::string_view sent)
{
    if (sent.size() != kReferralCodeLength)
        return std::nullopt;
    std::string code;
    code.reserve(sent.size());
    for (char c : sent) {
        // Folded before the checks, which then test upper case alone; 0, 1, 8 and 9 are refused.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        const bool letter = c >= 'A' && c <= 'Z';
        const bool digit = c >= '2' && c <= '7';
        if (!letter && !digit)
            return std::nullopt;
        code.push_back(c);
    }
    return code;
}

} // namespace zorvane::server
