/*
 * Turns a configured zone text into a TimeZone and a moment into a "YYYY-MM-DD" text. parse tries
 * the UTC spellings, then a fixed offset, then a zoneinfo name, and the kind it picks decides how
 * dayMarker finds the date. UTC and fixed offsets are plain arithmetic; a named zone goes through
 * the C library and the process's TZ, so one named zone is in force at a time.
 */
#include "core/DayClock.hpp"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>

namespace zorvane::server {
namespace {

std::string civilDate(std::chrono::sys_seconds local)
{
    // floor rounds down before 1970 too: -3600 seconds falls on day -1, 1969-12-31.
    const auto days = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day ymd{days};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

std::optional<std::int64_t> parseOffset(const std::string& text)
{
    // [+-]HH:MM
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':')
        return std::nullopt;
    for (std::size_t i : {1u, 2u, 4u, 5u})
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    const int hours = (text[1] - '0') * 10 + (text[2] - '0');
    const int minutes = (text[4] - '0') * 10 + (text[5] - '0');
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    // "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and "-05:30" gives -19800.
    const std::int64_t seconds = hours * 3600 + minutes * 60;
    return text[0] == '-' ? -seconds : seconds;
}

bool isZoneName(const std::string& text)
{
    // An absolute path would replace the zoneinfo directory when joined below, and ".." could
    // climb out of it.
    if (text.empty() || text.front() == '/' || text.find("..") != std::string::npos)
        return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '/' || c == '_' || c == '-' || c == '+';
        if (!ok)
            return false;
    }
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path("/usr/share/zoneinfo") / text, error);
}

std::mutex& zoneMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::optional<TimeZone> TimeZone::parse(const std::string& text)
{
    if (text == "UTC" || text == "Etc/UTC" || text == "Z")
        return TimeZone(Kind::utc, "UTC", 0);
    if (auto offset = parseOffset(text))
        return TimeZone(Kind::fixed, text, *offset);
    if (isZoneName(text)) {
        std::lock_guard lock(zoneMutex());
        ::setenv("TZ", text.c_str(), 1);
        ::tzset();
        return TimeZone(Kind::named, text, 0);
    }
    return std::nullopt;
}

std::string TimeZone::dayMarker(TimePoint moment) const
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    switch (kind_) {
    case Kind::utc:
        return civilDate(seconds);
    case Kind::fixed:
        // Shifting first lets the UTC calendar give the local date: 20:00 at "+05:30" becomes
        // 01:30 the next day.
        return civilDate(seconds + std::chrono::seconds(offsetSeconds_));
    case Kind::named: {
        const std::time_t t = std::chrono::system_clock::to_time_t(moment);
        std::tm local{};
        ::localtime_r(&t, &local);
        return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    }
    }
    return civilDate(seconds);
}

std::int64_t DayClock::unixSeconds() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(clock_->now().time_since_epoch()).count();
}

} // namespace zorvane::server
