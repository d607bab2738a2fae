#pragma once

#include "endpoints/EndpointSupport.hpp"

namespace zorvane::server {

struct ContentKey;

// The operator's current values: ad ids, share text, links, notices, banners,
// the top text and the two switches. One endpoint per content key.
class ContentEndpoints {
public:
    explicit ContentEndpoints(EndpointContext context) : context_(context) {}
    void addTo(Router& router);

private:
    void answer(Call call, const ContentKey& key);

    EndpointContext context_;
};

} // namespace zorvane::server
