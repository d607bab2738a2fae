/*
 * Declares the group for the connection check, health and metrics, with the context its handlers
 * read.
 */
#pragma once

#include "endpoints/EndpointSupport.hpp"

namespace zorvane::server {

// "CheckConn.php", "/healthz" and "/metrics".
class ServiceEndpoints {
public:
    explicit ServiceEndpoints(EndpointContext context) : context_(context) {}
    void addTo(Router& router);

private:
    EndpointContext context_;
};

} // namespace zorvane::server
