/*
 * Checks that answers from a real loopback server, fetched by the curl client, resume the tasks
 * that wait for them inside a scene. A component starts two requests from its start hook, and the
 * test then runs frames; the client is pumped along with them and hands each answer back to its
 * task. The loop ends at two answers or after five seconds, whichever comes first.
 */
#include "tests/platform/LoopbackServer.h"

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "platform/http/CurlHttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using testing_support::LoopbackServer;

// Sends two requests from its start hook, the way the app's request tasks do,
// and keeps what came back.
class Fetcher : public engine::Component {
public:
    std::string url;
    std::vector<std::string> answers;

protected:
    void start() override
    {
        startTask(fetch(url + "/first"));
        startTask(fetch(url + "/second"));
    }

private:
    engine::Task fetch(std::string address)
    {
        auto* http = scene().service<platform::HttpClient>();
        const platform::HttpResponse response = co_await http->get(address);
        answers.push_back(response.connectionError ? "error: " + response.error : response.body);
    }
};

TEST(SceneHandOver, RealAnswersReachTheirTasksBetweenFrames)
{
    LoopbackServer server([](const LoopbackServer::Request& request) {
        return LoopbackServer::Reply { 200, "answer to " + request.target, {}, false, false };
    });
    // Declared before the scene, so it is destroyed after it: the scene keeps a pointer to this
    // client as its service.
    platform::CurlHttpClient client;
    engine::Scene scene;
    platform::pumpEachFrame(scene, client);
    ASSERT_EQ(scene.service<platform::HttpClient>(), &client);
    auto& fetcher = scene.createObject("Web").addComponent<Fetcher>();
    fetcher.url = server.url("");
    scene.load();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fetcher.answers.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        scene.frame(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(fetcher.answers.size(), 2u);
    // The two requests may finish in either order, so the answers are sorted before they are
    // compared.
    std::sort(fetcher.answers.begin(), fetcher.answers.end());
    EXPECT_EQ(fetcher.answers[0], "answer to /first");
    EXPECT_EQ(fetcher.answers[1], "answer to /second");
    EXPECT_EQ(client.inFlight(), 0u);
}

} // namespace
