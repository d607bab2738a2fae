#pragma once

#include "store/OperatorRecords.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zorvane::server {

// Ledger and withdrawal moments are grouped into quarter hours before they
// are mapped to days: every time zone's offset is a whole number of quarter hours.
inline constexpr std::int64_t kBucketSeconds = 900;

// Where a day, or a quarter-hour bucket, falls in the dashboard's window of days.
class DaySeries {
public:
    explicit DaySeries(const DayWindow& window);

    // The figures with every per-day series sized to the window and zero.
    static DashboardFigures emptyFigures(const DayWindow& window);

    std::optional<std::size_t> indexOfDay(const std::string& day) const;
    // BUCKET: unix seconds divided by kBucketSeconds.
    std::optional<std::size_t> indexOfBucket(std::int64_t bucket) const;

private:
    const DayWindow& window_;
    std::map<std::string, std::size_t> index_;
};

} // namespace zorvane::server
