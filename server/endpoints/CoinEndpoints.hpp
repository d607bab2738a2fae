#pragma once

#include "endpoints/EndpointSupport.hpp"

namespace zorvane::server {

// "SyncCoin.php": every prize the app reports, from 0 to the largest sync setting.
class CoinEndpoints {
public:
    explicit CoinEndpoints(EndpointContext context) : context_(context) {}
    void addTo(Router& router);

private:
    void syncCoin(Call call);

    EndpointContext context_;
};

} // namespace zorvane::server
