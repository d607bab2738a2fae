#pragma once

#include "endpoints/EndpointSupport.hpp"

namespace zorvane::server {

// The referral host: "/Share/myIP.php" tells a client its address as seen
// here, "/Share/Joined.php" notes the address a client reports.
class ReferralHostEndpoints {
public:
    explicit ReferralHostEndpoints(EndpointContext context) : context_(context) {}
    void addTo(Router& router);

private:
    void myIp(Call call);
    void joined(Call call);
    std::string clientAddress(const Call& call) const;

    EndpointContext context_;
};

} // namespace zorvane::server
