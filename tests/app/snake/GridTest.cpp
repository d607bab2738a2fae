/*
 * Checks the small value and helper code under the snake game: how float vectors become grid
 * cells, how cells hash, compare and add, and how the random-pick and audio helpers behave. The
 * tests share no state, and those that need a scene or a random source build their own. Inputs sit
 * at the edges, such as exact halves, colliding hashes, 32-bit limits and an empty list.
 */
#include "app/snake/Extensions.h"
#include "app/snake/IntVector2.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <gtest/gtest.h>

#include <any>
#include <climits>
#include <string>
#include <unordered_set>
#include <vector>

using Utils::Extensions;
using Utils::IntVector2;

namespace {

TEST(SnakeIntVector2, ConvertsFloatVectorsRoundingHalvesToEven)
{
    struct Case {
        engine::Vec2 from;
        IntVector2 to;
    };
    // 2.5 going to 2 while 3.5 goes to 4 rules out both truncation and rounding halves away from
    // zero. The last pair rules out adding 0.5 and flooring, because 0.49999997f + 0.5f already
    // rounds to 1 in float arithmetic.
    const std::vector<Case> cases {
        { { 2.5f, -2.5f }, { 2, -2 } },
        { { 3.5f, -3.5f }, { 4, -4 } },
        { { 0.4f, 0.6f }, { 0, 1 } },
        { { -0.6f, -0.4f }, { -1, 0 } },
        { { 0.5f, -0.5f }, { 0, 0 } },
        { { 1.5f, -1.5f }, { 2, -2 } },
        // The four directions the game converts.
        { { 0, 1 }, IntVector2::up() },
        { { 0, -1 }, IntVector2::down() },
        { { -1, 0 }, IntVector2::left() },
        { { 1, 0 }, IntVector2::right() },
        // Just below a half stays below.
        { { 0.49999997f, -0.49999997f }, { 0, 0 } },
    };
    for (const auto& c : cases) {
        IntVector2 converted = c.from;
        EXPECT_EQ(converted, c.to) << c.from.x << ", " << c.from.y;
    }
}

TEST(SnakeIntVector2, HashIsXorOfTheComponents)
{
    EXPECT_EQ(IntVector2(1, 1).GetHashCode(), 0);
    // 0101 xor 1001 is 1100, so 12.
    EXPECT_EQ(IntVector2(5, 9).GetHashCode(), 12);
    EXPECT_EQ(IntVector2(-1, 0).GetHashCode(), -1);
    // Same hash, not equal: the set still tells them apart.
    EXPECT_EQ(IntVector2(1, 2).GetHashCode(), IntVector2(2, 1).GetHashCode());
    EXPECT_NE(IntVector2(1, 2), IntVector2(2, 1));
    std::unordered_set<IntVector2> set { { 1, 2 } };
    EXPECT_TRUE(set.contains({ 1, 2 }));
    EXPECT_FALSE(set.contains({ 2, 1 }));
    EXPECT_EQ(std::hash<IntVector2> {}(IntVector2(7, 3)), std::hash<IntVector2> {}(IntVector2(7, 3)));
}

TEST(SnakeIntVector2, EqualsOnlyAnotherVectorWithTheSameComponents)
{
    const IntVector2 v(3, -4);
    EXPECT_TRUE(v.Equals(std::any(IntVector2(3, -4))));
    EXPECT_FALSE(v.Equals(std::any(IntVector2(3, 4))));
    EXPECT_FALSE(v.Equals(std::any()));
    EXPECT_FALSE(v.Equals(std::any(std::string("3,-4"))));
    // The stored type decides: this Vec2 would convert to an equal vector, but Equals does not
    // convert what the any holds.
    EXPECT_FALSE(v.Equals(std::any(engine::Vec2 { 3, -4 })));
    EXPECT_TRUE(v == IntVector2(3, -4));
    EXPECT_TRUE(v != IntVector2(-4, 3));
}

TEST(SnakeIntVector2, AddsComponentWiseAndWraps)
{
    EXPECT_EQ(IntVector2(5, 9) + IntVector2(0, -1), IntVector2(5, 8));
    // Signed overflow is undefined in plain C++ arithmetic, so wrapping is a promise of this
    // operator: the maximum plus 1 gives the minimum.
    EXPECT_EQ(IntVector2(INT32_MAX, INT32_MIN) + IntVector2(1, -1), IntVector2(INT32_MIN, INT32_MAX));
}

TEST(SnakeIntVector2, ManhattanDistanceIsSymmetric)
{
    EXPECT_EQ(IntVector2::ManhattanDistance({ 0, 0 }, { -3, 4 }), 7);
    EXPECT_EQ(IntVector2::ManhattanDistance({ -3, 4 }, { 0, 0 }), 7);
    EXPECT_EQ(IntVector2::ManhattanDistance({ 2, 2 }, { 2, 2 }), 0);
}

TEST(SnakeExtensions, RandomElementDrawsEveryIndexAndFailsOnAnEmptyList)
{
    // The fixed seed makes the draws repeatable, so the coverage check over 200 draws cannot pass
    // on one run and fail on the next.
    engine::Random random(7);
    const std::vector<int> one { 42 };
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Extensions::RandomElement(random, one), 42);

    const std::vector<int> three { 1, 2, 3 };
    std::unordered_set<int> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(Extensions::RandomElement(random, three));
    EXPECT_EQ(seen, (std::unordered_set<int> { 1, 2, 3 }));

    EXPECT_THROW(Extensions::RandomElement(random, std::vector<int> {}), std::out_of_range);
}

TEST(SnakeExtensions, AddAudioSetsTheSourceUp)
{
    engine::Scene scene;
    engine::GameObject& object = scene.createObject("Sounds");
    engine::AudioSource& source = Extensions::AddAudio(object, "snake/apple", true, false, 0.5f);
    EXPECT_EQ(object.getComponent<engine::AudioSource>(), &source);
    EXPECT_EQ(source.clip, "snake/apple");
    EXPECT_TRUE(source.loop);
    EXPECT_FALSE(source.playOnStart);
    EXPECT_FLOAT_EQ(source.volume, 0.5f);
    // One frame gives a source marked to play on start its chance, so a count of 0 shows the flag
    // was respected.
    scene.frame(0.1);
    EXPECT_EQ(source.playCount(), 0);
}

} // namespace
