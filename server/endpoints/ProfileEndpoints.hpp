#pragma once

#include "endpoints/EndpointSupport.hpp"

namespace zorvane::server {

// "FetchProfile.php" and "CreateProfile.php": how a device registers.
class ProfileEndpoints {
public:
    explicit ProfileEndpoints(EndpointContext context) : context_(context) {}
    void addTo(Router& router);

private:
    void fetchProfile(Call call);
    void createProfile(Call call);

    EndpointContext context_;
};


} // namespace zorvane::server
