#include "engine/Scene.h"
#include "engine/ui/Layout.h"

#include <gtest/gtest.h>

using engine::Vec2;
using engine::ui::Letterbox;

namespace {

void expectNear(Vec2 actual, Vec2 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

TEST(Letterbox, FitsTheWholeCanvasCentredWithBarsOnTheSpareSides)
{
    struct Case {
        int w, h;
        float scale, offsetX, offsetY;
    };
    const Case cases[] = {
        { 540, 960, 0.5f, 0, 0 },     // the default window: exact fit
        { 1080, 1920, 1, 0, 0 },      // full size
        { 1000, 960, 0.5f, 230, 0 },  // too wide: bars left and right
        { 540, 1200, 0.5f, 0, 120 },  // too tall: bars above and below
        { 1920, 1080, 0.5625f, 656.25f, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Letterbox box = Letterbox::fit(c.w, c.h);
        EXPECT_FLOAT_EQ(box.scale, c.scale);
        EXPECT_FLOAT_EQ(box.offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(box.offsetY, c.offsetY);
        // The canvas centre is the window's centre; the canvas top left is
        // the first pixel past the bars; the mapping goes both ways.
        expectNear(box.canvasToWindow({ 0, 0 }), { static_cast<float>(c.w) / 2, static_cast<float>(c.h) / 2 });
        expectNear(box.canvasToWindow({ -540, 960 }), { c.offsetX, c.offsetY });
        expectNear(box.windowToCanvas(box.canvasToWindow({ 123, -456 })), { 123, -456 });
    }
}

TEST(Layout, ChildrenFollowTheirParentsPositionAndRotation)
{
    engine::Scene scene;
    auto& parent = scene.createObject("parent");
    parent.layout.position = { 100, 200 };
    parent.layout.rotationZ = 90; // counter-clockwise
    auto& child = parent.createChild("child");
    child.layout.position = { 50, 0 };
    child.layout.size = { 40, 20 };
    child.layout.pivot = { 0, 0 }; // bottom left

    // The child's x axis points up after the parent's quarter turn.
    expectNear(engine::ui::objectToCanvas(child).apply({ 0, 0 }), { 100, 250 });
    expectNear(engine::ui::objectToCanvas(child).apply({ 40, 0 }), { 100, 290 });
    EXPECT_FLOAT_EQ(engine::ui::objectToCanvas(child).angleDegrees(), 90);
    // Its 40 x 20 rectangle now stands upright, 20 wide to the left.
    EXPECT_TRUE(engine::ui::containsCanvasPoint(child, { 90, 270 }));
    EXPECT_FALSE(engine::ui::containsCanvasPoint(child, { 110, 270 }));
    EXPECT_FALSE(engine::ui::containsCanvasPoint(child, { 90, 295 }));
}

} // namespace
