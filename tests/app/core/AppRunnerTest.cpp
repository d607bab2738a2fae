// The main loop's ends: a quitting app, a closed window, a stop request, a
// time limit. Frame pacing itself is measured in bench/, not asserted here.

#include "app/AppHost.h"
#include "app/AppRunner.h"

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "platform/device/FakeDevice.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

// Runs the main loop with a counting host and a fake device, and checks how many frames each way
// of ending lets through. The probe component calls a test's function during every update, which
// is how a test quits the app or raises a signal in a chosen frame. Stop requests belong to
// AppRunner as a whole and not to one runner, so the fixture clears them before and after each
// test.
struct CallEachFrame : engine::Component {
    std::function<void()> call;

protected:
    void update() override { call(); }
};

struct CountingHost : AppHost {
    int polls = 0;
    int presents = 0;
    // Polls are counted from 1, so -1 never matches and the window stays open.
    int closeAfter = -1;
    bool pollEvents(engine::Scene&) override { return ++polls != closeAfter; }
    void present(engine::Scene&) override { ++presents; }
};

class AppRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { AppRunner::clearStopRequest(); }
    void TearDown() override { AppRunner::clearStopRequest(); }

    void onFrame(std::function<void()> call)
    {
        scene.createObject("Probe").addComponent<CallEachFrame>().call = std::move(call);
    }

    engine::Scene scene;
    platform::FakeDevice device;
    CountingHost host;
};

TEST_F(AppRunnerTest, EndsInTheFrameInWhichTheAppQuits)
{
    int frames = 0;
    onFrame([&] {
        if (++frames == 3)
            device.quit();
    });
    AppRunner runner(scene, host, &device, {});
    EXPECT_EQ(runner.run(), 0);
    EXPECT_EQ(runner.framesRun(), 3u);
    EXPECT_EQ(host.polls, 3);
    // The quit comes during the third update, yet that frame is still presented.
    EXPECT_EQ(host.presents, 3);
}

TEST_F(AppRunnerTest, EndsWhenTheWindowCloses)
{
    host.closeAfter = 2;
    AppRunner runner(scene, host, &device, {});
    EXPECT_EQ(runner.run(), 0);
    // The second poll reports the closed window, and that frame is not counted.
    EXPECT_EQ(runner.framesRun(), 1u);
}

TEST_F(AppRunnerTest, ASignalStopsTheLoopInOrder)
{
    AppRunner::installSignalHandlers();
    int frames = 0;
    onFrame([&] {
        // raise returns only after the handler has run, so the second frame carries on to its end
        // and is counted.
        if (++frames == 2)
            std::raise(SIGTERM);
    });
    AppRunner runner(scene, host, &device, {});
    EXPECT_EQ(runner.run(), 0);
    EXPECT_EQ(runner.framesRun(), 2u);
    EXPECT_TRUE(scene.log().contains("stopping: signal 15"));
}

TEST_F(AppRunnerTest, ZeroRunSecondsRunsExactlyOneFrame)
{
    // Zero is a real limit, not a way of saying "no limit".
    AppRunner runner(scene, host, &device, AppRunner::Limits { 0.0 });
    EXPECT_EQ(runner.run(), 0);
    EXPECT_EQ(runner.framesRun(), 1u);
}

} // namespace
