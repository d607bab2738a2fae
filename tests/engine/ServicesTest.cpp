/*
 * Checks the engine's smaller services one by one: random ranges, input sampling, the log, buttons
 * and text fields, and the cost of a steady frame. The last check replaces the global new and
 * delete for the whole test program so that allocations can be counted. It compares the counter
 * before and after a run of frames, since the total also includes what the other tests and the
 * test library allocate.
 */
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Random, IntegersExcludeMaxAndFloatsReachBothEnds)
{
    engine::Random random(7);
    std::set<int> ints;
    // So many draws make it practically certain that each of the five possible integers turns up,
    // so the set comparison can demand them all.
    for (int i = 0; i < 200000; ++i) {
        ints.insert(random.intRange(-2, 3));
        float f = random.floatRange(0.0f, 1.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_EQ(ints, (std::set<int> { -2, -1, 0, 1, 2 }));
    // An empty range gives back its lower bound.
    EXPECT_EQ(random.intRange(5, 5), 5);
    EXPECT_EQ(random.floatRange(2.5f, 2.5f), 2.5f);
}

// Both generators get the same mix of calls in the same order; matching results depend on that as
// much as on the seed.
TEST(Random, OneSeedReproducesTheSession)
{
    engine::Random a(1234);
    engine::Random b(1234);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(a.intRange(0, 1000), b.intRange(0, 1000));
        ASSERT_EQ(a.floatRange(-5, 5), b.floatRange(-5, 5));
    }
}

TEST(Input, DownAndUpLastOneFrameHeldLasts)
{
    engine::Input input;
    input.keyEvent(engine::Key::Left, true);
    input.sample();
    EXPECT_TRUE(input.keyDown(engine::Key::Left));
    EXPECT_TRUE(input.key(engine::Key::Left));
    // No event arrived since the last sample, so the press is no longer new but the key still
    // counts as held.
    input.sample();
    EXPECT_FALSE(input.keyDown(engine::Key::Left));
    EXPECT_TRUE(input.key(engine::Key::Left));
    input.keyEvent(engine::Key::Left, false);
    input.sample();
    EXPECT_TRUE(input.keyUp(engine::Key::Left));
    EXPECT_FALSE(input.key(engine::Key::Left));

    // A tap inside one frame is both down and up in that frame.
    input.pointerEvent(100, 200, true);
    input.pointerEvent(101, 201, false);
    input.sample();
    EXPECT_TRUE(input.pointerDown());
    EXPECT_TRUE(input.pointerUp());
    EXPECT_FALSE(input.pointerHeld());
    // The position is that of the press, not of the release at 101, 201.
    EXPECT_EQ(input.pointerDownPosition(), (engine::Vec2 { 100, 200 }));
    input.sample();
    EXPECT_FALSE(input.pointerDown());
}

TEST(Log, KeepsLinesWithTheirLevels)
{
    engine::Log log;
    log.info("MyIP New1.2.3.4");
    log.warning("video failed");
    EXPECT_EQ(log.count("MyIP New1.2.3.4"), 1u);
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[1].level, engine::Log::Level::Warning);
}

TEST(Widgets, ButtonClickRunsHandlersOnlyWhenUsable)
{
    engine::Scene scene;
    auto& object = scene.createObject("button");
    auto& button = object.addComponent<engine::Button>();
    int clicks = 0;
    button.addListener([&] { ++clicks; });
    scene.load();
    button.click();
    button.interactable = false;
    button.click();
    button.interactable = true;
    object.setActive(false);
    button.click();
    // Three clicks, one count: the second finds the button not interactable, the third finds its
    // object hidden.
    EXPECT_EQ(clicks, 1);
}

TEST(Widgets, InputFieldKeepsItsLimitAndContent)
{
    engine::InputField field;
    field.content = engine::InputField::Content::Integer;
    field.characterLimit = 9;
    // The letter and the dash are dropped, which leaves 1234567890123; the limit then keeps the
    // first nine digits.
    field.type("12a3-4567890123");
    EXPECT_EQ(field.text, "123456789");
    field.backspace();
    EXPECT_EQ(field.text, "12345678");
}

// Counts allocations so a test can show that a steady frame makes none.
std::size_t g_allocations = 0;

} // namespace

// GCC pairs the inlined malloc with the sized delete and warns wrongly.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    ++g_allocations;
    // A request for 0 bytes must still return a valid pointer, while malloc(0) may return null.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Ticker : public engine::Component {
public:
    int ticks = 0;
    // Far longer than the test's simulated time, so this task stays asleep throughout, while
    // everyFrame resumes again and again.
    engine::Task waitLong()
    {
        co_await engine::WaitSeconds { 1000 };
    }
    engine::Task everyFrame()
    {
        for (;;)
            co_await engine::WaitFrame {};
    }

protected:
    void update() override { ++ticks; }
};

TEST(Frame, SteadyFrameAllocatesNothing)
{
    engine::Scene scene;
    std::vector<Ticker*> tickers;
    for (int i = 0; i < 100; ++i) {
        auto& ticker = scene.createObject("t" + std::to_string(i)).addComponent<Ticker>();
        tickers.push_back(&ticker);
    }
    scene.load();
    for (auto* ticker : tickers) {
        ticker->startTask(ticker->waitLong());
        ticker->startTask(ticker->everyFrame());
    }
    // Two frames run before counting, so that first-time work such as starting components is not
    // measured.
    scene.frame(0.016);
    scene.frame(0.016);
    std::size_t before = g_allocations;
    for (int i = 0; i < 10; ++i)
        scene.frame(0.016);
    EXPECT_EQ(g_allocations, before);
    // Two warm-up frames and ten measured ones; loading adds no tick.
    EXPECT_EQ(tickers[0]->ticks, 12);
}

} // namespace
