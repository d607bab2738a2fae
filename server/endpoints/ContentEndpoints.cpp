/*
 * Serves the operator's content values, with one route per entry of contentKeys(). Each request
 * reads the current value from the store, and expandAddresses turns it into the answer with the
 * public address as base.
 */
#include "endpoints/ContentEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "store/ContentKeys.hpp"

#include <cstring>

namespace endpoint = protocol::endpoint;

namespace zorvane::server {

void ContentEndpoints::addTo(Router& router)
{
    // The handlers keep a reference to the key, so the entries must live as long as the router.
    for (const auto& key : contentKeys()) {
        // The visibility switch is asked with an empty POST; the rest with GET.
        const char* method = std::strcmp(key.file, endpoint::kVisibility) == 0 ? "POST" : "GET";
        router.add(method, std::string(kBackendPrefix) + key.file, key.file,
                   [this, &key](Call call) { answer(std::move(call), key); });
    }
}

void ContentEndpoints::answer(Call call, const ContentKey& key)
{
    // The base is read for each request, not at registration, when the address may not be bound
    // yet.
    context_.store.content(key.key, answerWith<std::string>(std::move(call.respond),
                                                            [&key, base = context_.publicAddress.get()](
                                                                const std::string& value) {
                                                                return expandAddresses(key, value, base);
                                                            }));
}

} // namespace zorvane::server
