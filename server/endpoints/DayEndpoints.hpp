#pragma once

#include "endpoints/EndpointSupport.hpp"

namespace zorvane::server {

// The server day: "time.php", "FetchDay.php", "ResetCount.php", "SyncDay.php".
// Only the server's clock decides the day; the device's "Day" is never used.
class DayEndpoints {
public:
    explicit DayEndpoints(EndpointContext context) : context_(context) {}
    void addTo(Router& router);

private:
    void time(Call call);
    void fetchDay(Call call);
    void resetCount(Call call);
    void syncDay(Call call);

    EndpointContext context_;
};

} // namespace zorvane::server
