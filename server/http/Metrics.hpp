#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>
#include <string>

namespace zorvane::server {

// Request counts by status and a latency histogram per endpoint, in the
// Prometheus text format. Endpoints are registered before serving starts;
// recording is lock-free.
class Metrics {
public:
    static constexpr std::array<double, 13> kBucketSeconds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                                0.025,  0.05,    0.1,    0.25,  0.5,   1.0};
    static constexpr std::array<int, 12> kStatuses = {200, 400, 404, 405, 409, 413, 415, 429, 431, 500, 503, 0};

    std::size_t addEndpoint(std::string name);
    // More text for the page, such as the store's own counters; added before serving.
    void addSource(std::function<std::string()> source);
    void record(std::size_t endpoint, int status, std::int64_t micros);
    std::string render() const;

private:
    struct Endpoint {
        std::string name;
        std::array<std::atomic<std::uint64_t>, kStatuses.size()> byStatus{};
        std::array<std::atomic<std::uint64_t>, kBucketSeconds.size() + 1> buckets{};
        std::atomic<std::uint64_t> count{0};
        std::atomic<std::uint64_t> sumMicros{0};
    };
    std::deque<Endpoint> endpoints_;  // deque: stable addresses
    std::vector<std::function<std::string()>> sources_;
};

} // namespace zorvane::server
