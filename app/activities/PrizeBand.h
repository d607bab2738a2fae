#pragma once

#include <string>

// Every chance activity pays less as the balance nears the smallest
// withdrawal: a token amount strictly between the two thresholds, nothing
// above the upper one. The comparisons are strict and made on the float
// balance, so exactly 18000 and exactly 19100 still pay in full.
enum class PrizeBand { Full, Token, Nothing };

inline constexpr float kTokenPrizeAbove = 18000.0f;
inline constexpr float kNoPrizeAbove = 19100.0f;

constexpr PrizeBand prizeBandFor(float balance)
{
    if (balance > kTokenPrizeAbove && balance < kNoPrizeAbove)
        return PrizeBand::Token;
    if (balance > kNoPrizeAbove)
        return PrizeBand::Nothing;
    return PrizeBand::Full;
}

// The balance as the screens show it: plain decimal digits, no exponent and
// no trailing ".0" for the whole numbers it always holds.
std::string coinText(float balance);
