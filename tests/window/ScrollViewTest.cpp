// A tall list inside a viewport: stacked rows, the mouse wheel, a drag that
// taps nothing, and a tap that still taps.

#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListLayout.h"

#include <gtest/gtest.h>

using engine::GameObject;
using engine::Vec2;

namespace {

constexpr double kFrame = 1.0 / 60;

// A 540 x 960 window: one window pixel is two canvas units.
struct ListScene {
    engine::Scene scene;
    // Must come after scene: members are built in declaration order, and this initializer installs
    // into that scene.
    engine::ui::EventSystem& events = engine::ui::EventSystem::install(scene);
    GameObject* viewport = nullptr;
    GameObject* content = nullptr;
    engine::ui::ScrollView* scroll = nullptr;
    std::vector<GameObject*> rows;
    std::vector<int> clicks = std::vector<int>(6, 0);

    ListScene()
    {
        scene.input().setScreenSize(540, 960);
        viewport = &scene.createObject("Viewport");
        viewport->layout.size = { 800, 1000 };
        scroll = &viewport->addComponent<engine::ui::ScrollView>();
        content = &viewport->createChild("Content");
        content->layout.size = { 800, 0 };
        auto& list = content->addComponent<engine::ui::VerticalList>();
        list.spacing = 20;
        scroll->content = content;
        for (int i = 0; i < 6; ++i) {
            GameObject& row = content->createChild("Row" + std::to_string(i));
            row.layout.size = { 700, 300 };
            row.addComponent<engine::Panel>();
            // The listener keeps this, so a ListScene must stay where it was built; i is captured
            // by value so that each row counts under its own number.
            row.addComponent<engine::Button>().addListener([this, i] { ++clicks[static_cast<std::size_t>(i)]; });
            rows.push_back(&row);
        }
        // A bar over the list's top edge with its own button.
        GameObject& header = scene.createObject("Header");
        header.layout.position = { 0, 450 };
        header.layout.size = { 1080, 100 };
        header.addComponent<engine::Button>();
        scene.load();
        // One frame runs before a test reads sizes or positions, so the rows are already stacked
        // by then.
        scene.frame(kFrame);
    }

    Vec2 pixel(Vec2 canvas) { return engine::ui::Letterbox::fit(540, 960).canvasToWindow(canvas); }
    // Goes through objectToCanvas, so a row's centre follows its parent content as that scrolls.
    Vec2 canvasCentre(const GameObject& object)
    {
        return engine::ui::objectToCanvas(object).apply(engine::ui::localRect(object).centre());
    }
    void frame() { scene.frame(kFrame); }
};

TEST(ScrollViewTest, RowsStackFromTheViewportsTopAndTheWheelScrollsWithinBounds)
{
    ListScene s;
    // 6 rows of 300 and 5 gaps of 20.
    EXPECT_FLOAT_EQ(s.content->layout.size.y, 1900);
    // 1900 of content less the viewport's 1000 leaves 900 to scroll.
    EXPECT_FLOAT_EQ(s.scroll->maxOffset(), 900);
    EXPECT_FLOAT_EQ(s.canvasCentre(*s.rows[0]).y, 500 - 150);
    EXPECT_FLOAT_EQ(s.canvasCentre(*s.rows[1]).y, 500 - 150 - 320);

    // The wheel acts on what lies under the pointer: pixel (270, 600) is canvas (0, -240), inside
    // the viewport's -500 to 500. Two notches give 320, so one is worth 160.
    s.scene.input().pointerMove(270, 600);
    s.scene.input().wheelEvent(-2); // towards the player: further down the list
    s.frame();
    EXPECT_FLOAT_EQ(s.scroll->offset(), 320);
    EXPECT_FLOAT_EQ(s.canvasCentre(*s.rows[0]).y, 350 + 320);

    // Twenty more notches would ask for 320 + 3200, and thirty back for 900 - 4800; the offset
    // stops at 900 and then at 0.
    s.scene.input().wheelEvent(-20);
    s.frame();
    EXPECT_FLOAT_EQ(s.scroll->offset(), 900);
    s.scene.input().wheelEvent(30);
    s.frame();
    EXPECT_FLOAT_EQ(s.scroll->offset(), 0);

    // Over the header, which covers the list, the wheel does nothing.
    s.scene.input().pointerMove(270, s.pixel({ 0, 450 }).y);
    // There is room to scroll down from 0, so an offset still at 0 means the list never got the
    // event, not that a bound stopped it.
    s.scene.input().wheelEvent(-1);
    s.frame();
    EXPECT_FLOAT_EQ(s.scroll->offset(), 0);
}

TEST(ScrollViewTest, ADragScrollsAndTapsNothingWhileATapTaps)
{
    ListScene s;
    const Vec2 onRow1 = s.pixel(s.canvasCentre(*s.rows[1]));
    s.scene.input().pointerEvent(onRow1.x, onRow1.y, true);
    s.frame();
    // 100 window pixels up is 200 canvas units.
    s.scene.input().pointerMove(onRow1.x, onRow1.y - 50);
    s.frame();
    s.scene.input().pointerMove(onRow1.x, onRow1.y - 100);
    s.frame();
    EXPECT_TRUE(s.scroll->dragging());
    EXPECT_FLOAT_EQ(s.scroll->offset(), 200);
    // Row 1 moved up 200 canvas units with the pointer, so the release is still over the button
    // that was pressed; only the drag keeps it from clicking.
    s.scene.input().pointerEvent(onRow1.x, onRow1.y - 100, false);
    s.frame();
    EXPECT_EQ(s.clicks, std::vector<int>(6, 0));
    EXPECT_FLOAT_EQ(s.scroll->offset(), 200);

    // Worked out after the scroll: row 3 has moved from canvas y -610, below the viewport, to
    // -410, inside it.
    const Vec2 onRow3 = s.pixel(s.canvasCentre(*s.rows[3]));
    s.scene.input().pointerEvent(onRow3.x, onRow3.y, true);
    s.frame();
    s.scene.input().pointerMove(onRow3.x, onRow3.y - 4); // a wobble, not a drag
    s.frame();
    s.scene.input().pointerEvent(onRow3.x, onRow3.y - 4, false);
    s.frame();
    EXPECT_EQ(s.clicks, (std::vector<int> { 0, 0, 0, 1, 0, 0 }));
    EXPECT_FLOAT_EQ(s.scroll->offset(), 200);
}

TEST(ScrollViewTest, ARowScrolledOutOfAMaskedViewportTakesNoTap)
{
    // The run without a mask is the control: there the same tap does click row 0, so the missing
    // click in the other run comes from the mask.
    for (bool masked : { false, true }) {
        SCOPED_TRACE(masked);
        ListScene s;
        if (masked)
            s.viewport->addComponent<engine::RectMask>();
        // Row 0's centre goes from 350 to 670, so the row spans 520 to 820, above the viewport's
        // top at 500.
        s.scroll->scrollTo(320);
        // Row 0 now lies above the viewport's top edge, clear of the header.
        const Vec2 centre = s.canvasCentre(*s.rows[0]);
        ASSERT_GT(centre.y, 500 + 100);
        const Vec2 at = s.pixel(centre);
        s.scene.input().pointerEvent(at.x, at.y, true);
        s.frame();
        s.scene.input().pointerEvent(at.x, at.y, false);
        s.frame();
        EXPECT_EQ(s.clicks[0], masked ? 0 : 1);
    }
}

TEST(ScrollViewTest, ListsThatFitDoNotMove)
{
    ListScene s;
    // Hidden rows take no space: two rows and one gap make 620, less than the viewport's 1000,
    // which leaves nothing to scroll.
    for (std::size_t i = 2; i < s.rows.size(); ++i)
        s.rows[i]->setActive(false);
    s.frame();
    EXPECT_FLOAT_EQ(s.content->layout.size.y, 620);
    s.scene.input().pointerMove(270, 480);
    s.scene.input().wheelEvent(-3);
    s.frame();
    EXPECT_FLOAT_EQ(s.scroll->offset(), 0);
    EXPECT_FLOAT_EQ(s.canvasCentre(*s.rows[0]).y, 350);
}

} // namespace
