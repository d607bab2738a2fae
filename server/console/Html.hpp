#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server::html {

// Everything that is not our own markup goes through here: player-typed text,
// operator-typed content, names, numbers alike.
std::string escape(std::string_view text);

std::string grouped(std::int64_t value);          // 1234567 -> "1,234,567"
std::string rupees(std::int64_t coins);           // 100 coins a rupee: 123456 -> "₹1,234.56"
std::string utcTime(std::int64_t unixSeconds);    // "2026-12-25 09:30 UTC"
// A count with its noun in the right number: "1 second", "9 seconds", "1,200 coins".
std::string counted(std::int64_t count, std::string_view one, std::string_view many = {});

struct Series {
    std::string id;  // unique on the page: [a-z-]
    std::string title;
    std::string unit;  // what one value counts, for the hover text: "players", "coins"
    std::vector<std::string> days;
    std::vector<std::int64_t> values;
    double width = 640;  // in the drawing's own units; the page scales it to fit
};

// A bar chart drawn as SVG by the server: axes, labels, and each day's value
// in the bar's <title> (shown on hover; read out by screen readers).
std::string barChart(const Series& series);
// A small chart without axes, for a row of a table.
std::string sparkline(const Series& series);

} // namespace zorvane::server::html
