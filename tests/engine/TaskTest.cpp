/*
 * Drives coroutine tasks on a scene whose clock moves only when a test calls frame or runFor, so
 * timing is checked without real waiting. A test starts a task through its component, which runs
 * it up to the first co_await inside the call; later frames resume it once its wait is over. The
 * Stepper component records steps, times and frame numbers for the assertions. The remaining cases
 * end tasks by stopping, hiding or destroying, and use the scheduler's count to show that nothing
 * stays behind.
 */
#include "engine/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Scene;
using engine::Task;
using engine::WaitFrame;
using engine::WaitSeconds;
using engine::WaitUntil;

class Stepper : public engine::Component {
public:
    int steps = 0;
    // Negative until stepping has run to its end, so a test can tell "not finished" from any real
    // clock time.
    double finishedAt = -1;
    bool gate = false;
    std::vector<std::string> seen;

    // Waits after every step, the last one included, so the task ends count * every seconds after
    // its start and not one interval earlier.
    Task stepping(int count, double every)
    {
        for (int i = 0; i < count; ++i) {
            ++steps;
            co_await WaitSeconds { every };
        }
        finishedAt = time().time();
    }

    Task gated()
    {
        seen.push_back("before");
        // The condition reads gate through this each time it is tested, so the component has to
        // outlive the waiting task.
        co_await WaitUntil { [this] { return gate; } };
        seen.push_back("after@" + std::to_string(scene().frameCount()));
    }

    Task frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            seen.push_back("frame" + std::to_string(scene().frameCount()));
            co_await WaitFrame {};
        }
    }

    // Both parameters are taken by value because the coroutine frame keeps its own copies across
    // the suspension; a reference could dangle by then. The copied Pending still sees a completion
    // made through the caller's object.
    Task awaiting(engine::Pending<std::string> pending, std::string label)
    {
        std::string value = co_await pending;
        seen.push_back(label + "=" + value);
    }
};

struct TaskTest : ::testing::Test {
    Scene scene;
    // Members are initialised in the order declared, so the scene exists before the object and the
    // object before its component. The scene is loaded only afterwards, in SetUp.
    engine::GameObject& object = scene.createObject("stepper");
    Stepper& stepper = object.addComponent<Stepper>();
    void SetUp() override { scene.load(); }
};

TEST_F(TaskTest, FirstStepRunsInsideTheCall)
{
    stepper.startTask(stepper.stepping(3, 1.0));
    EXPECT_EQ(stepper.steps, 1);
}

TEST_F(TaskTest, EightyStepsOfTwentyMillisecondsEndAtExactlyOnePointSix)
{
    stepper.startTask(stepper.stepping(80, 0.02));
    scene.runFor(1.58, 0.02);
    // Step 1 ran at time 0 and 79 frames of 0.02 brought the other 79, so all 80 steps are done
    // while the last wait still has one frame to go.
    EXPECT_EQ(stepper.steps, 80);
    EXPECT_LT(stepper.finishedAt, 0);
    scene.frame(0.02);
    EXPECT_DOUBLE_EQ(stepper.finishedAt, 1.6);
    EXPECT_EQ(scene.scheduler().count(), 0u);
}

TEST_F(TaskTest, WaitIsMeasuredOnTheVirtualClockWhateverTheFrameRate)
{
    stepper.startTask(stepper.stepping(1, 0.5));
    scene.runFor(0.499, 0.001);
    EXPECT_LT(stepper.finishedAt, 0);
    scene.frame(0.001);
    EXPECT_DOUBLE_EQ(stepper.finishedAt, 0.5);
}

TEST_F(TaskTest, StoppedTaskTakesNoFurtherStep)
{
    auto handle = stepper.startTask(stepper.stepping(10, 0.1));
    scene.runFor(0.2, 0.1);
    // One step inside startTask and one in each of the two frames.
    EXPECT_EQ(stepper.steps, 3);
    EXPECT_TRUE(stepper.isRunning(handle));
    stepper.stopTask(handle);
    EXPECT_FALSE(stepper.isRunning(handle));
    scene.runFor(1.0, 0.1);
    EXPECT_EQ(stepper.steps, 3);
    stepper.stopTask(handle); // a second stop is harmless
}

TEST_F(TaskTest, HidingTheObjectEndsItsTasksForGood)
{
    stepper.startTask(stepper.stepping(10, 0.1));
    object.setActive(false);
    scene.runFor(1.0, 0.1);
    object.setActive(true);
    scene.runFor(1.0, 0.1);
    // Only the step made inside startTask counts: showing the object again does not revive the
    // task, and the empty scheduler proves it was dropped and not merely paused.
    EXPECT_EQ(stepper.steps, 1);
    EXPECT_EQ(scene.scheduler().count(), 0u);
}

TEST_F(TaskTest, DestroyingTheObjectEndsItsTasks)
{
    stepper.startTask(stepper.stepping(10, 0.1));
    scene.destroy(object);
    scene.runFor(1.0, 0.1);
    // Only the scene is asked here, since object and stepper may no longer refer to anything once
    // the destruction has gone through.
    EXPECT_EQ(scene.scheduler().count(), 0u);
}

TEST_F(TaskTest, StopAllSparesOtherComponentsTasks)
{
    auto& other = scene.createObject("other").addComponent<Stepper>();
    auto& sibling = object.addComponent<Stepper>();
    stepper.startTask(stepper.stepping(10, 0.1));
    stepper.startTask(stepper.stepping(10, 0.1));
    other.startTask(other.stepping(10, 0.1));
    sibling.startTask(sibling.stepping(10, 0.1));
    stepper.stopAllTasks();
    scene.runFor(0.3, 0.1);
    // Two tasks made one step each inside startTask and none later. The others made that first
    // step plus one in each of three frames, which gives 4.
    EXPECT_EQ(stepper.steps, 2);
    EXPECT_EQ(other.steps, 4);
    EXPECT_EQ(sibling.steps, 4);
}

TEST_F(TaskTest, ConditionIsTestedOncePerFrameFromTheNextFrame)
{
    stepper.gate = true;
    stepper.startTask(stepper.gated());
    EXPECT_EQ(stepper.seen, (std::vector<std::string> { "before" }));
    scene.frame(0.1);
    // The gate was open from the start, yet the task still waited for a frame. The number 1 also
    // shows that the frame count goes up before tasks are resumed.
    EXPECT_EQ(stepper.seen, (std::vector<std::string> { "before", "after@1" }));
}

TEST_F(TaskTest, WaitFrameResumesOncePerFrame)
{
    stepper.startTask(stepper.frames(3));
    scene.frame(0.1);
    scene.frame(0.1);
    scene.frame(0.1);
    // The first entry comes from the start call, before any frame. The third frame only lets the
    // loop finish, so it adds no entry.
    EXPECT_EQ(stepper.seen, (std::vector<std::string> { "frame0", "frame1", "frame2" }));
}

TEST_F(TaskTest, PendingOperationsResumeInCompletionOrderAtTheNextFrame)
{
    engine::Pending<std::string> first;
    engine::Pending<std::string> second;
    stepper.startTask(stepper.awaiting(first, "first"));
    stepper.startTask(stepper.awaiting(second, "second"));
    second.complete("2");
    first.complete("1");
    // Completing an operation does not resume its waiter on the spot; code that calls complete
    // never runs task code inside that call.
    EXPECT_TRUE(stepper.seen.empty());
    scene.frame(0.016);
    EXPECT_EQ(stepper.seen, (std::vector<std::string> { "second=2", "first=1" }));
}

TEST_F(TaskTest, PendingCompletedBeforeTheAwaitStillWaitsForTheFrame)
{
    engine::Pending<std::string> done;
    done.complete("x");
    stepper.startTask(stepper.awaiting(done, "done"));
    EXPECT_TRUE(stepper.seen.empty());
    scene.frame(0.016);
    EXPECT_EQ(stepper.seen, (std::vector<std::string> { "done=x" }));
}

TEST_F(TaskTest, StoppedWaiterIgnoresItsCompletion)
{
    engine::Pending<std::string> pending;
    auto handle = stepper.startTask(stepper.awaiting(pending, "p"));
    stepper.stopTask(handle);
    pending.complete("late");
    scene.frame(0.016);
    EXPECT_TRUE(stepper.seen.empty());
}

TEST_F(TaskTest, DelayedCallRunsOnceAfterItsTime)
{
    int calls = 0;
    stepper.invoke(3.0, [&] { ++calls; });
    scene.runFor(2.99, 0.01);
    EXPECT_EQ(calls, 0);
    // The clock goes on to 3.99, far enough past 3.0 for a repeated call to show up.
    scene.runFor(1.0, 0.01);
    EXPECT_EQ(calls, 1);
}

TEST_F(TaskTest, TaskMayStopItselfAndStartOthers)
{
    struct SelfStopper : engine::Component {
        int after = 0;
        int child = 0;
        Task childTask()
        {
            ++child;
            co_await WaitFrame {};
            ++child;
        }
        Task run()
        {
            startTask(childTask());
            // Stopping the running task cannot cut it off in mid-statement: the body goes on to
            // its next co_await and is not resumed from there, so after stays 0. The child had
            // already made its first step, so its counter stays at 1.
            stopAllTasks(); // also ends the child started above and this task
            co_await WaitFrame {};
            ++after;
        }
    };
    auto& self = scene.createObject("self").addComponent<SelfStopper>();
    self.startTask(self.run());
    scene.runFor(0.1, 0.016);
    EXPECT_EQ(self.after, 0);
    EXPECT_EQ(self.child, 1);
    EXPECT_EQ(scene.scheduler().count(), 0u);
}

TEST_F(TaskTest, TasksStartedByDisableHooksEndWithTheirObjects)
{
    // Starts a task of its own as it goes, as a closing ad paying its reward would.
    struct Parting : engine::Component {
        // Points at a counter owned by the test, because the component is gone by the time the
        // result is checked.
        int* steps = nullptr;
        Task later()
        {
            co_await WaitSeconds { 1 };
            ++*steps;
        }
        void onDisable() override { startTask(later()); }
    };
    int steps = 0;
    {
        // Hides the fixture's scene on purpose, so that this one can be destroyed at the end of
        // the block while the counter lives on.
        Scene scene;
        auto& doomed = scene.createObject("doomed");
        doomed.addComponent<Parting>().steps = &steps;
        auto& kept = scene.createObject("kept");
        kept.addComponent<Parting>().steps = &steps;
        scene.load();
        scene.destroy(doomed);
        scene.frame(0.1);
        EXPECT_EQ(scene.scheduler().count(), 0u);
        // Two seconds exceed the one-second wait in later, so a task that had survived its object
        // would have raised the counter.
        scene.runFor(2, 0.1);
    } // the scene goes with "kept" still shown: its disable hook starts a task too
    EXPECT_EQ(steps, 0);
}

} // namespace
