/*
 * Feeds keys and pointer presses to the snake's controller through a real scene and checks the
 * directions it queues. Each played frame may add turns to the queue, and NextDirection takes one
 * off, as a step of the game would. New input is judged against the last queued direction, or
 * against the current one when the queue is empty. Many cases therefore play several frames
 * without a step between them, so that the queue builds up.
 */
#include "app/snake/Controller.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"

#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

using engine::Key;
using Utils::IntVector2;

namespace {

const IntVector2 kUp = IntVector2::up();
const IntVector2 kDown = IntVector2::down();
const IntVector2 kLeft = IntVector2::left();
const IntVector2 kRight = IntVector2::right();

// What the player does in one frame: keys that go down (and up again), and
// a press of the primary pointer at a window x.
struct Frame {
    std::vector<Key> keys {};
    std::optional<float> pressAt {};
};

class SnakeControllerInput : public ::testing::Test {
protected:
    SnakeControllerInput()
    {
        controller = &scene.createObject("Game").addComponent<Controller>();
        scene.load();
    }

    // Everything is pressed and released before the frame runs, so the controller has to notice
    // presses that are already over. Where a frame has both, the keys are fed before the pointer.
    void play(const Frame& f)
    {
        engine::Input& in = scene.input();
        for (Key key : f.keys) {
            in.keyEvent(key, true);
            in.keyEvent(key, false);
        }
        if (f.pressAt) {
            in.pointerEvent(*f.pressAt, 700, true);
            in.pointerEvent(*f.pressAt, 700, false);
        }
        scene.frame(1.0 / 60.0);
    }

    // Leaves the controller going that way with nothing queued.
    void goingTo(IntVector2 direction)
    {
        // Reset queues an up, and the call after it takes that off, so the controller is going up
        // with an empty queue.
        controller->Reset();
        controller->NextDirection();
        // Down would be dropped as a reversal of up, so the way there leads through a turn to the
        // right.
        if (direction == kDown) {
            play({ { Key::Right } });
            controller->NextDirection();
        }
        const Key key = direction == kUp ? Key::Up : direction == kDown ? Key::Down : direction == kLeft ? Key::Left : Key::Right;
        play({ { key } });
        controller->NextDirection();
        ASSERT_TRUE(controller->Queue().empty());
        // With an empty queue NextDirection repeats the last direction, so this check leaves the
        // state as it was.
        ASSERT_EQ(controller->NextDirection(), direction);
    }

    std::vector<IntVector2> queued() const { return { controller->Queue().begin(), controller->Queue().end() }; }

    engine::Scene scene;
    Controller* controller = nullptr;
};

TEST_F(SnakeControllerInput, StartsGoingUpAndKeepsTheLastDirection)
{
    // A direction is queued before any input, so the first step has one to take.
    EXPECT_EQ(queued(), (std::vector<IntVector2> { kUp }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(controller->NextDirection(), kUp);
    play({ { Key::Left } });
    EXPECT_EQ(controller->NextDirection(), kLeft);
    EXPECT_EQ(controller->NextDirection(), kLeft);
    EXPECT_EQ(controller->LastDirection(), kLeft);
}

TEST_F(SnakeControllerInput, QueuesInputJudgedAgainstTheLastQueuedDirection)
{
    scene.input().setScreenSize(1080, 1920);
    struct Case {
        const char* name;
        IntVector2 going;
        std::vector<Frame> frames;
        std::vector<IntVector2> queue;
        // Only the cases about an odd width override this.
        int screenWidth = 1080;
    };
    // A press turns the snake relative to its own heading: the left half turns it left, the right
    // half right. Going up, four left presses give left, down, right and up, each judged from the
    // one before. The middle is the width halved in whole numbers: 1081 gives 540, so 540 counts
    // as right and 539.9 as left.
    const std::vector<Case> cases {
        { "reversal is dropped", kUp, { { { Key::Down } } }, {} },
        { "same direction is queued again", kUp, { { { Key::Up } } }, { kUp } },
        { "two turns before a step", kUp, { { { Key::Left } }, { { Key::Down } } }, { kLeft, kDown } },
        { "reversal of the queued turn is dropped", kUp, { { { Key::Left } }, { { Key::Right } } }, { kLeft } },
        { "one key a frame, in up-down-left-right order", kLeft, { { { Key::Right, Key::Down, Key::Up } } }, { kUp } },
        { "a refused key lets the next be tried", kUp, { { { Key::Down, Key::Left } } }, { kLeft } },
        { "going right, left half turns up", kRight, { { {}, 100.f } }, { kUp } },
        { "going right, right half turns down", kRight, { { {}, 1000.f } }, { kDown } },
        { "going up, left half turns left", kUp, { { {}, 0.f } }, { kLeft } },
        { "going down, right half turns left", kDown, { { {}, 900.f } }, { kLeft } },
        { "going left, left half turns down", kLeft, { { {}, 10.f } }, { kDown } },
        { "presses never reverse, four lefts come round", kUp,
            { { {}, 1.f }, { {}, 1.f }, { {}, 1.f }, { {}, 1.f } }, { kLeft, kDown, kRight, kUp } },
        { "1081 wide: 540 is the right half", kUp, { { {}, 540.f } }, { kRight }, 1081 },
        { "1081 wide: 539.9 is the left half", kUp, { { {}, 539.9f } }, { kLeft }, 1081 },
        { "key first, then the press turns from it", kUp, { { { Key::Left }, 800.f } }, { kLeft, kUp } },
        { "no length limit", kUp, std::vector<Frame>(12, Frame { { Key::Up } }), std::vector<IntVector2>(12, kUp) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.input().setScreenSize(1080, 1920);
        // goingTo steers by keys alone, so the width matters only for the frames played
        // afterwards.
        goingTo(c.going);
        scene.input().setScreenSize(c.screenWidth, 1920);
        // No step is taken between the frames, so a later input meets the earlier ones still in
        // the queue.
        for (const Frame& f : c.frames)
            play(f);
        EXPECT_EQ(queued(), c.queue);
        // The queue plays out one per step, then the last one holds.
        for (IntVector2 expected : c.queue)
            EXPECT_EQ(controller->NextDirection(), expected);
        // A case that queues nothing must leave the snake on the way it was going.
        const IntVector2 last = c.queue.empty() ? c.going : c.queue.back();
        EXPECT_EQ(controller->NextDirection(), last);
    }
}

TEST_F(SnakeControllerInput, ResetDiscardsWhatWasQueuedAndStartsUp)
{
    goingTo(kRight);
    // Both turns are accepted: down from right, then left from down. That leaves two entries for
    // Reset to discard.
    play({ { Key::Down } });
    play({ { Key::Left } });
    controller->Reset();
    EXPECT_EQ(queued(), (std::vector<IntVector2> { kUp }));
    // The last direction is up even before the queued up has been taken, so input right after a
    // Reset is not judged against the old game.
    EXPECT_EQ(controller->LastDirection(), kUp);
    // Judged against up now: down is a reversal.
    play({ { Key::Down } });
    EXPECT_EQ(queued(), (std::vector<IntVector2> { kUp }));
}

} // namespace
