#pragma once

#include "endpoints/EndpointSupport.hpp"

namespace zorvane::server {

// "seen.php" and "impression.php": a usage mark per device and day.
class UsageEndpoints {
public:
    explicit UsageEndpoints(EndpointContext context) : context_(context) {}
    void addTo(Router& router);

private:
    void mark(Call call, UsageKind kind);

    EndpointContext context_;
};

} // namespace zorvane::server
