/*
 * Turns a float balance into its shortest round-trip decimal text, so 18000.0f becomes "18000".
 */
#include "app/activities/PrizeBand.h"

#include <charconv>

std::string coinText(float balance)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, balance, std::chars_format::fixed);
    if (error != std::errc {})
        return "0";
    return std::string(buffer, end);
}
