#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace spdlog {
class logger;
}

namespace zorvane::server {

// One line per answered request. The device is shown only as a short prefix
// of its identifier's hash: the identifier is a credential.
class RequestLog {
public:
    explicit RequestLog(bool enabled);
    ~RequestLog();

    void write(std::string_view method, std::string_view path, int status, std::int64_t micros,
               std::string_view deviceTag);

private:
    std::shared_ptr<spdlog::logger> logger_;
};

} // namespace zorvane::server
