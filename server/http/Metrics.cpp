/*
 * Counts answered requests per endpoint and renders the totals as Prometheus text. addEndpoint
 * hands out the index that record takes; the endpoint list itself has no lock, so it must be
 * complete before threads record. Counters are relaxed atomics, so a page rendered under load may
 * mix values from slightly different moments.
 */
#include "http/Metrics.hpp"

#include <fmt/format.h>

namespace zorvane::server {
namespace {

// A status without a slot of its own, such as 302, is counted in the slot marked 0.
std::size_t statusSlot(int status)
{
    for (std::size_t i = 0; i < Metrics::kStatuses.size(); ++i)
        if (Metrics::kStatuses[i] == status)
            return i;
    // The last slots are 0: "other".
    for (std::size_t i = 0; i < Metrics::kStatuses.size(); ++i)
        if (Metrics::kStatuses[i] == 0)
            return i;
    return Metrics::kStatuses.size() - 1;
}

} // namespace

std::size_t Metrics::addEndpoint(std::string name)
{
    // Built in place because an Endpoint holds atomics, which can be neither copied nor moved.
    endpoints_.emplace_back();
    endpoints_.back().name = std::move(name);
    return endpoints_.size() - 1;
}

void Metrics::addSource(std::function<std::string()> source) { sources_.push_back(std::move(source)); }

void Metrics::record(std::size_t endpoint, int status, std::int64_t micros)
{
    auto& e = endpoints_.at(endpoint);
    e.byStatus[statusSlot(status)].fetch_add(1, std::memory_order_relaxed);
    const double seconds = static_cast<double>(micros) / 1e6;
    // Upper bounds are inclusive: 300 us is above 0.00025 but not 0.0005, so it lands in bucket 2;
    // a time over 1 s takes the extra last bucket.
    std::size_t bucket = 0;
    while (bucket < kBucketSeconds.size() && seconds > kBucketSeconds[bucket])
        ++bucket;
    e.buckets[bucket].fetch_add(1, std::memory_order_relaxed);
    e.count.fetch_add(1, std::memory_order_relaxed);
    // A negative value cast to unsigned would add a huge number.
    e.sumMicros.fetch_add(static_cast<std::uint64_t>(micros < 0 ? 0 : micros), std::memory_order_relaxed);
}

std::string Metrics::render() const
{
    std::string out;
    out += "# HELP zorvane_requests_total Requests answered, by endpoint and status.\n";
    out += "# TYPE zorvane_requests_total counter\n";
    for (const auto& e : endpoints_) {
        for (std::size_t i = 0; i < kStatuses.size(); ++i) {
            const auto n = e.byStatus[i].load(std::memory_order_relaxed);
            if (n == 0)
                continue;
            const std::string status = kStatuses[i] == 0 ? "other" : std::to_string(kStatuses[i]);
            out += fmt::format("zorvane_requests_total{{endpoint=\"{}\",status=\"{}\"}} {}\n", e.name, status, n);
        }
    }
    out += "# HELP zorvane_request_duration_seconds Time from a complete request to its answer.\n";
    out += "# TYPE zorvane_request_duration_seconds histogram\n";
    for (const auto& e : endpoints_) {
        const auto count = e.count.load(std::memory_order_relaxed);
        if (count == 0)
            continue;
        // Buckets are stored separately, but the format wants running totals: 3, 0, 2 is written
        // as 3, 3, 5.
        std::uint64_t cumulative = 0;
        for (std::size_t b = 0; b < kBucketSeconds.size(); ++b) {
            cumulative += e.buckets[b].load(std::memory_order_relaxed);
            out += fmt::format("zorvane_request_duration_seconds_bucket{{endpoint=\"{}\",le=\"{}\"}} {}\n", e.name,
                               kBucketSeconds[b], cumulative);
        }
        cumulative += e.buckets[kBucketSeconds.size()].load(std::memory_order_relaxed);
        out += fmt::format("zorvane_request_duration_seconds_bucket{{endpoint=\"{}\",le=\"+Inf\"}} {}\n", e.name,
                           cumulative);
        out += fmt::format("zorvane_request_duration_seconds_sum{{endpoint=\"{}\"}} {:.6f}\n", e.name,
                           static_cast<double>(e.sumMicros.load(std::memory_order_relaxed)) / 1e6);
        // The running total, not e.count, keeps this equal to the +Inf bucket even while requests
        // are being recorded.
        out += fmt::format("zorvane_request_duration_seconds_count{{endpoint=\"{}\"}} {}\n", e.name, cumulative);
    }
    for (const auto& source : sources_)
        out += source();
    return out;
}

} // namespace zorvane::server
