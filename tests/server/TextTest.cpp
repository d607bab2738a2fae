/*
 * Pins down the edges of the text parsers, the output filter and the day marker: accepted
 * spellings, range limits and dates that differ from the UTC one.
 */
#include "core/DayClock.hpp"
#include "core/Text.hpp"

#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

TEST(ServerText, ParsesOnlyPlainDigits)
{
    EXPECT_EQ(parseUnsigned("0"), 0);
    EXPECT_EQ(parseUnsigned("500"), 500);
    EXPECT_EQ(parseUnsigned("007"), 7);
    // The nineteen nines exceed the signed 64-bit maximum, and the last entry is a digit outside
    // ASCII.
    for (const char* bad : {"", "-1", "+1", " 1", "1 ", "1e3", "0x10", "1,000", "12.0", "9999999999999999999", "١"})
        EXPECT_FALSE(parseUnsigned(bad)) << bad;
}

TEST(ServerText, Signed32KeepsToItsRange)
{
    EXPECT_EQ(parseSigned32("-5"), -5);
    EXPECT_EQ(parseSigned32("2147483647"), 2147483647);
    EXPECT_EQ(parseSigned32("-2147483648"), -2147483648LL);
    for (const char* bad : {"2147483648", "-2147483649", "--1", "-", "+3", "1-"})
        EXPECT_FALSE(parseSigned32(bad)) << bad;
}

TEST(ServerText, IpLiteralsOnly)
{
    EXPECT_EQ(canonicalIpAddress("203.0.113.7"), "203.0.113.7");
    EXPECT_EQ(canonicalIpAddress("2001:DB8::1"), "2001:db8::1");
    for (const char* bad : {"", "localhost", "203.0.113.256", "1.2.3", "203.0.113.7; DROP TABLE players", " 1.2.3.4",
                            "1.2.3.4\n", "fe80::1%eth0"})
        EXPECT_FALSE(canonicalIpAddress(bad)) << bad;
    // The explicit length keeps the NUL and the junk in the string; code that stopped at the NUL
    // would see a valid address.
    EXPECT_FALSE(canonicalIpAddress(std::string("1.2.3.4\0junk", 12)));
}

TEST(ServerText, OperatorOutputLosesControlCharacters)
{
    // The bytes c2 9b are one control character in UTF-8, U+009B, so both must go.
    EXPECT_EQ(withoutControlCharacters("98765\x1b[2J43210\r\nX\x7f\xc2\x9b"), "98765[2J43210X");
    EXPECT_EQ(withoutControlCharacters("caf\xc3\xa9"), "caf\xc3\xa9");
}

TEST(ServerDayMarker, OneFormInEveryZone)
{
    using namespace std::chrono;
    const sys_days day = year{2024} / March / 10;
    const TimePoint lateEvening = day + hours(22);
    EXPECT_EQ(TimeZone::parse("UTC")->dayMarker(lateEvening), "2024-03-10");
    // 22:00 plus 5:30 is 03:30 on the 11th; in the next check 05:00 minus 11 hours is 18:00 on the
    // 9th.
    EXPECT_EQ(TimeZone::parse("+05:30")->dayMarker(lateEvening), "2024-03-11");
    EXPECT_EQ(TimeZone::parse("-11:00")->dayMarker(day + hours(5)), "2024-03-09");
    EXPECT_FALSE(TimeZone::parse("Mars/Olympus"));
    EXPECT_FALSE(TimeZone::parse("../../etc/passwd"));
    EXPECT_FALSE(TimeZone::parse("+25:00"));
}

} // namespace
} // namespace zorvane::server
