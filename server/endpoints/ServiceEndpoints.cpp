/*
 * Answers the app's connection check and the operator's health and metrics requests, none of which
 * asks for a player.
 */
#include "endpoints/ServiceEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "http/Metrics.hpp"

namespace endpoint = protocol::endpoint;

namespace zorvane::server {

void ServiceEndpoints::addTo(Router& router)
{
    // Uses neither the store nor the context, so it says nothing about the store's health.
    router.add("GET", protocol::backendPath(endpoint::kConnectionCheck), endpoint::kConnectionCheck,
               [](Call call) { call.respond(ok("online")); });
    router.add("GET", "/healthz", "healthz", [this](Call call) {
        const auto health = context_.store.health();
        if (health.healthy)
            return call.respond(ok("ok"));
        // No "Failed": that word is the app's refusal, and this is no refusal.
        call.respond(textResponse(503, "unhealthy: " + health.problem));
    });
    router.add("GET", "/metrics", "metrics", [this](Call call) {
        auto response = ok(context_.metrics.render());
        // Replaces the type set by ok() with that of the Prometheus text format.
        response.contentType = "text/plain; version=0.0.4; charset=utf-8";
        call.respond(std::move(response));
    });
}

} // namespace zorvane::server
