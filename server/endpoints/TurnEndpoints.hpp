#pragma once

#include "endpoints/EndpointSupport.hpp"

namespace zorvane::server {

// The turn counters: a fetch and a store per activity, and "Math.php", which
// reads with "Turn" 0 and takes a turn with 1. A store with no turn left
// changes nothing and answers 409 with "0".
class TurnEndpoints {
public:
    explicit TurnEndpoints(EndpointContext context) : context_(context) {}
    void addTo(Router& router);

private:
    void turnsLeft(Call call, Activity activity);
    void takeTurn(Call call, Activity activity);
    void math(Call call);

    EndpointContext context_;
};

} // namespace zorvane::server
