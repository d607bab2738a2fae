#pragma once

#include "endpoints/EndpointSupport.hpp"

namespace zorvane::server {

// "fetchValues.php": whether a promotion task ("t1", "t2", ...) may still be
// visited today. A positive answer uses the visit, so two quick taps pay once.
class TaskEndpoints {
public:
    explicit TaskEndpoints(EndpointContext context) : context_(context) {}
    void addTo(Router& router);

private:
    void fetchValues(Call call);

    EndpointContext context_;
};

} // namespace zorvane::server
