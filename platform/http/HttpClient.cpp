/*
 * Hooks a client into a scene by reference, so it must outlive that use.
 */
#include "platform/http/HttpClient.h"

#include "engine/Scene.h"

namespace platform {

void pumpEachFrame(engine::Scene& scene, HttpClient& client)
{
    scene.addHandOver([&client] { client.pump(); });
    scene.provide<HttpClient>(&client);
}

} // namespace platform
