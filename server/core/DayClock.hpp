#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zorvane::server {

using TimePoint = std::chrono::system_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// The server's day boundary. "UTC", a fixed offset such as "+05:30", or a zone
// name from the system's zoneinfo (which becomes the process's TZ).
class TimeZone {
public:
    static std::optional<TimeZone> parse(const std::string& text);

    // The civil date of the moment in this zone, as "YYYY-MM-DD". Every day
    // marker the server stores or answers goes through here, so "time.php"
    // and "FetchDay.php" give the same text for the same day.
    std::string dayMarker(TimePoint moment) const;
    const std::string& name() const { return name_; }

private:
    enum class Kind { utc, fixed, named };
    TimeZone(Kind kind, std::string name, std::int64_t offsetSeconds)
        : kind_(kind), name_(std::move(name)), offsetSeconds_(offsetSeconds) {}

    Kind kind_;
    std::string name_;
    std::int64_t offsetSeconds_;
};

// Today's marker on the server's clock in the server's zone; the device's own
// idea of the date never takes part.
class DayClock {
public:
    DayClock(std::shared_ptr<const Clock> clock, TimeZone zone)
        : clock_(std::move(clock)), zone_(std::move(zone)) {}

    std::string today() const { return zone_.dayMarker(clock_->now()); }
    std::string dayOf(TimePoint moment) const { return zone_.dayMarker(moment); }
    std::int64_t unixSeconds() const;
    TimePoint now() const { return clock_->now(); }

private:
    std::shared_ptr<const Clock> clock_;
    TimeZone zone_;
};

} // namespace zorvane::server
