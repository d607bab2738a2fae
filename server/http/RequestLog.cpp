/*
 * Writes one line per request to standard error through a logger of its own, or nothing at all
 * when logging is disabled.
 */
#include "http/RequestLog.hpp"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace zorvane::server {

RequestLog::RequestLog(bool enabled)
{
    if (!enabled)
        return;
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    logger_ = std::make_shared<spdlog::logger>("requests", sink);
    logger_->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %v", spdlog::pattern_time_type::utc);
}

RequestLog::~RequestLog() = default;

void RequestLog::write(std::string_view method, std::string_view path, int status, std::int64_t micros,
                       std::string_view deviceTag)
{
    // logger_ stays null when the constructor was given false, so this test is the off switch.
    if (!logger_)
        return;
    logger_->info("{} {} {} {}us device={}", method, path, status, micros, deviceTag.empty() ? "-" : deviceTag);
}

} // namespace zorvane::server
