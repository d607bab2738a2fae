/*
 * Maps days and quarter-hour buckets to positions in the dashboard's window, and sizes the per-day
 * series to match.
 */
#include "store/DaySeries.hpp"

namespace zorvane::server {

// Only a reference to the window is kept, so it must outlive this object.
DaySeries::DaySeries(const DayWindow& window) : window_(window)
{
    for (std::size_t i = 0; i < window.days.size(); ++i)
        index_.emplace(window.days[i], i);
}

DashboardFigures DaySeries::emptyFigures(const DayWindow& window)
{
    DashboardFigures f;
    f.days = window.days;
    const std::size_t n = window.days.size();
    for (auto* series : {&f.seenPerDay, &f.issuedPerDay, &f.withdrawnPerDay, &f.paidPerDay, &f.refundedPerDay})
        series->assign(n, 0);
    return f;
}

std::optional<std::size_t> DaySeries::indexOfDay(const std::string& day) const
{
    const auto at = index_.find(day);
    return at == index_.end() ? std::nullopt : std::optional<std::size_t>(at->second);
}

std::optional<std::size_t> DaySeries::indexOfBucket(std::int64_t bucket) const
{
    // A bucket is placed by its first second, so bucket 2 is looked up at 1800.
    return indexOfDay(window_.dayOf(bucket * kBucketSeconds));
}

} // namespace zorvane::server
