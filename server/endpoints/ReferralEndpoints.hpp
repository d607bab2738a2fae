#pragma once

#include "endpoints/EndpointSupport.hpp"

namespace zorvane::server {

// "ShareandWin.php": a friend's referral code, once per player. The app takes
// any answer containing the sent code as an acceptance, so a refusal never
// repeats the code.
class ReferralEndpoints {
public:
    explicit ReferralEndpoints(EndpointContext context) : context_(context) {}
    void addTo(Router& router);

private:
    void shareAndWin(Call call);

    EndpointContext context_;
};

} // namespace zorvane::server
