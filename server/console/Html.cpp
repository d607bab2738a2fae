/*
 * Turns values into text and SVG for the console's pages: escaped strings, grouped numbers, rupee
 * amounts, times and two kinds of bar chart. The functions keep no state between calls. The charts
 * escape the text they embed and return complete svg elements, so their result goes into a page as
 * it is, while the number and time helpers return plain text.
 */
#include "console/Html.hpp"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>

namespace zorvane::server::html {

// Fits both element text and quoted attributes, since both kinds of quote are replaced. It must be
// applied once: a second pass would turn "&amp;" into "&amp;amp;".
std::string escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
        // negative there and be taken for control characters.
        default:
            // Control characters other than line breaks and tabs have no place on a page.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
                out += "\xEF\xBF\xBD";
            else
                out.push_back(c);
        }
    }
    return out;
}

std::string grouped(std::int64_t value)
{
    const bool negative = value < 0;
    // The sign is cut from the text instead of negating the number, so the smallest 64-bit value
    // works too.
    std::string digits = std::to_string(value);
    if (negative)
        digits.erase(0, 1);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three. For 1234567 that is
        // before the 2 and before the 5, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

std::string rupees(std::int64_t coins)
{
    const bool negative = coins < 0;
    // A hundred coins make a rupee. The negation is done unsigned because the smallest 64-bit
    // value has no positive counterpart. -12345 coins give "-₹123.45", and 5 coins give "₹0.05".
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(coins) : static_cast<std::uint64_t>(coins);
    return fmt::format("{}\u20B9{}.{:02}", negative ? "-" : "", grouped(static_cast<std::int64_t>(magnitude / 100)),
                       magnitude % 100);
}

// Both 1 and -1 take the singular. Without a plural form given, an "s" is added.
std::string counted(std::int64_t count, std::string_view one, std::string_view many)
{
    if (count == 1 || count == -1)
        return grouped(count) + " " + std::string(one);
    return grouped(count) + " " + (many.empty() ? std::string(one) + "s" : std::string(many));
}

std::string utcTime(std::int64_t unixSeconds)
{
    const std::time_t t = unixSeconds;
    std::tm utc{};
    // Fills the local struct instead of a shared static one, so threads cannot overwrite each
    // other's result. The year counts from 1900 and the month from 0, hence the additions below.
    gmtime_r(&t, &utc);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min);
}

namespace {

// The smallest 1, 2 or 5 times a power of ten that is at least `value`.
std::int64_t roundUp(std::int64_t value)
{
    if (value <= 1)
        return 1;
    std::int64_t step = 1;
    for (;;) {
        // 130 fails 1, 2, 5, then 10, 20, 50, then 100, and stops at 200.
        for (const std::int64_t m : {1, 2, 5})
            if (step * m >= value)
                return step * m;
        // Multiplying once more would overflow, so such a huge value is returned unrounded.
        if (step > INT64_MAX / 10)
            return value;
        step *= 10;
    }
}

// A ten-character day in the form YYYY-MM-DD keeps only MM-DD; other lengths pass unchanged.
std::string shortDay(const std::string& day) { return day.size() == 10 ? day.substr(5) : day; }

} // namespace

// The series id names the title element that labels the chart, so it must be unique on a page. An
// empty series still gives axes and grid.
std::string barChart(const Series& s)
{
    const double width = s.width;
    constexpr double height = 260, left = 72, right = 12, top = 16, bottom = 46;
    const double plotW = width - left - right, plotH = height - top - bottom;
    const std::size_t n = s.values.size();
    const std::int64_t peak = n ? *std::max_element(s.values.begin(), s.values.end()) : 0;
    // Four equal steps of a round size, so every tick's label is exact.
    const std::int64_t axisStep = roundUp((std::max<std::int64_t>(peak, 1) + 3) / 4);
    // A peak of 130 gives a quarter of 33, rounded up to 50, so the axis ends at 200.
    const std::int64_t axisMax = 4 * axisStep;
    std::int64_t total = 0;
    for (const auto v : s.values)
        total += v;

    std::string svg = fmt::format(
        "<svg class=\"chart\" viewBox=\"0 0 {} {}\" role=\"img\" aria-labelledby=\"{}-t\" xmlns=\"http://www.w3.org/2000/svg\">"
        "<title id=\"{}-t\">{}: {} {} over {} days</title>",
        width, height, escape(s.id), escape(s.id), escape(s.title), grouped(total), escape(s.unit), n);
    // Grid lines and the value axis: four steps from 0 to the rounded peak.
    for (int i = 0; i <= 4; ++i) {
        // SVG's y grows downwards, so step 0 lies at the bottom of the plot and step 4 at its top.
        const double y = top + plotH - plotH * i / 4.0;
        svg += fmt::format("<line class=\"grid\" x1=\"{}\" y1=\"{:.1f}\" x2=\"{}\" y2=\"{:.1f}\"/>", left, y,
                           width - right, y);
        svg += fmt::format("<text class=\"tick\" x=\"{}\" y=\"{:.1f}\" text-anchor=\"end\">{}</text>", left - 6,
                           y + 4, grouped(axisStep * i));
    }
    svg += fmt::format("<line class=\"axis\" x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\"/>", left, top, top + plotH);
    svg += fmt::format("<line class=\"axis\" x1=\"{0}\" y1=\"{1}\" x2=\"{2}\" y2=\"{1}\"/>", left, top + plotH,
                       width - right);
    const double slot = n ? plotW / static_cast<double>(n) : plotW;
    for (std::size_t i = 0; i < n; ++i) {
        const double h = plotH * static_cast<double>(s.values[i]) / static_cast<double>(axisMax);
        // The bar takes 70% of its slot, with 15% free on either side.
        const double x = left + slot * static_cast<double>(i) + slot * 0.15;
        const std::string day = i < s.days.size() ? s.days[i] : std::string();
        svg += fmt::format("<rect class=\"bar\" x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{:.1f}\">"
                           "<title>{}: {} {}</title></rect>",
                           x, top + plotH - h, slot * 0.7, std::max(h, 0.0), escape(day), grouped(s.values[i]),
                           escape(s.unit));
        // Invisible full-height target, so a day with a small value is as easy to hover.
        svg += fmt::format("<rect class=\"hit\" x=\"{:.1f}\" y=\"{}\" width=\"{:.1f}\" height=\"{}\">"
                           "<title>{}: {} {}</title></rect>",
                           left + slot * static_cast<double>(i), top, slot, plotH, escape(day), grouped(s.values[i]),
                           escape(s.unit));
        // Every fifth day is labelled, plus the last: with 30 days that is 0, 5, 10, 15, 20, 25
        // and 29.
        if (i % 5 == 0 || i + 1 == n)
            svg += fmt::format("<text class=\"tick\" x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\">{}</text>",
                               left + slot * (static_cast<double>(i) + 0.5), top + plotH + 20, escape(shortDay(day)));
    }
    svg += fmt::format("<text class=\"label\" x=\"{}\" y=\"{}\" text-anchor=\"middle\">day (server time)</text>",
                       left + plotW / 2, height - 4);
    svg += "</svg>";
    return svg;
}

// Each sparkline is scaled to its own peak, so heights cannot be compared between two of them.
std::string sparkline(const Series& s)
{
    constexpr double width = 112, height = 28;
    const std::size_t n = s.values.size();
    // The floor of 1 avoids a division by zero when all values are 0.
    const std::int64_t peak = n ? std::max<std::int64_t>(1, *std::max_element(s.values.begin(), s.values.end())) : 1;
    std::string svg = fmt::format(
        "<svg class=\"spark\" viewBox=\"0 0 {} {}\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\"><title>{}</title>"
        "<line class=\"axis\" x1=\"0\" y1=\"{}\" x2=\"{}\" y2=\"{}\"/>",
        width, height, escape(s.title), height - 0.5, width, height - 0.5);
    const double slot = n ? width / static_cast<double>(n) : width;
    for (std::size_t i = 0; i < n; ++i) {
        // The peak reaches 26 of the 28 units, leaving one free above and one for the base line.
        const double h = (height - 2) * static_cast<double>(s.values[i]) / static_cast<double>(peak);
        svg += fmt::format("<rect class=\"bar\" x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{:.1f}\">"
                           "<title>{}: {} {}</title></rect>",
                           slot * static_cast<double>(i) + slot * 0.1, height - 1 - h, slot * 0.8, h,
                           escape(i < s.days.size() ? s.days[i] : std::string()), grouped(s.values[i]), escape(s.unit));
    }
    svg += "</svg>";
    return svg;
}

} // namespace zorvane::server::html
