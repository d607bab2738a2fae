#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"

#include <gtest/gtest.h>

using engine::GameObject;
using engine::Vec2;

namespace {

// A scene with the event system and the default 540 x 960 window.
struct Ui {
    engine::Scene scene;
    engine::ui::EventSystem& events = engine::ui::EventSystem::install(scene);

    Ui()
    {
        scene.input().setScreenSize(540, 960);
    }

    GameObject& button(const std::string& name, Vec2 position, int& clicks, GameObject* parent = nullptr)
    {
        GameObject& object = scene.createObject(name, parent);
        object.layout.position = position;
        object.layout.size = { 200, 100 };
        object.addComponent<engine::Button>().addListener([&clicks] { ++clicks; });
        return object;
    }

    // Window pixel of a canvas point, for the current screen size.
    Vec2 pixel(Vec2 canvas) const
    {
        const engine::Input& input = const_cast<engine::Scene&>(scene).input();
        return engine::ui::Letterbox::fit(input.screenWidth(), input.screenHeight()).canvasToWindow(canvas);
    }

    void down(Vec2 at)
    {
        scene.input().pointerEvent(at.x, at.y, true);
        scene.frame(1.0 / 60);
    }
    void up(Vec2 at)
    {
        scene.input().pointerEvent(at.x, at.y, false);
        scene.frame(1.0 / 60);
    }
    void tap(Vec2 at)
    {
        down(at);
        up(at);
    }
};

TEST(EventSystem, AClickAtAButtonsWindowPositionCallsItsHandlerOnRelease)
{
    Ui ui;
    int clicks = 0;
    auto& object = ui.button("Spin", { 0, -600 }, clicks);
    auto* button = object.getComponent<engine::Button>();
    ui.scene.load();

    // (270, 780) is the canvas point (0, -600) in a 540 x 960 window.
    ui.down({ 270, 780 });
    EXPECT_TRUE(button->pressed);
    EXPECT_EQ(clicks, 0);
    ui.up({ 270, 780 });
    EXPECT_FALSE(button->pressed);
    EXPECT_EQ(clicks, 1);

    // Outside its 200 x 100 rectangle (half of it in window pixels) nothing happens.
    ui.tap({ 270 + 51, 780 });
    ui.tap({ 270, 780 + 26 });
    EXPECT_EQ(clicks, 1);
}

TEST(EventSystem, HitTestingFollowsNestedRotatedLayoutsAndLetterboxing)
{
    Ui ui;
    ui.scene.input().setScreenSize(1000, 960); // bars of 230 pixels left and right
    auto& panel = ui.scene.createObject("Panel");
    panel.layout.position = { 200, 300 };
    panel.layout.rotationZ = 90;
    int clicks = 0;
    auto& object = ui.button("Inner", { 0, 0 }, clicks, &panel);
    object.layout.position = { 100, 0 }; // rotated with the panel: straight up from it
    object.layout.pivot = { 0, 0.5f };   // the button grows from its left edge
    ui.scene.load();

    // The button's 200 x 100 rectangle now runs from (200, 400) up to (200, 600), 100 wide.
    ui.tap(ui.pixel({ 200, 500 }));
    ui.tap(ui.pixel({ 240, 590 }));
    EXPECT_EQ(clicks, 2);
    ui.tap(ui.pixel({ 300, 400 })); // where the unrotated button would be
    ui.tap(ui.pixel({ 200, 390 }));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(ui.events.hitTest(ui.pixel({ 200, 500 })), &object);
    // The bars are outside the canvas.
    EXPECT_EQ(ui.events.hitTest({ 10, 480 }), nullptr);
}

TEST(EventSystem, ReleasingElsewhereOrSlidingOffCancelsThePress)
{
    Ui ui;
    int clicks = 0, otherClicks = 0;
    auto* button = ui.button("A", { 0, 0 }, clicks).getComponent<engine::Button>();
    ui.button("B", { 0, 400 }, otherClicks);
    ui.scene.load();

    ui.down(ui.pixel({ 0, 0 }));
    ui.scene.input().pointerMove(ui.pixel({ 0, 400 }).x, ui.pixel({ 0, 400 }).y);
    ui.scene.frame(1.0 / 60);
    EXPECT_FALSE(button->pressed); // slid off: drawn released
    ui.scene.input().pointerMove(ui.pixel({ 10, 0 }).x, ui.pixel({ 10, 0 }).y);
    ui.scene.frame(1.0 / 60);
    EXPECT_TRUE(button->pressed); // back on it
    ui.up(ui.pixel({ 0, 400 }));  // released over the other button
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(otherClicks, 0);
}

TEST(EventSystem, TheTopmostDrawnThingTakesThePointer)
{
    Ui ui;
    int clicks = 0;
    auto& buttonObject = ui.button("Button", { 0, 0 }, clicks);
    // A picture inside the button presses the button.
    auto& icon = buttonObject.createChild("Icon");
    icon.layout.size = { 50, 50 };
    icon.addComponent<engine::Image>().picture = "coin";
    // A label over it lets the pointer through.
    auto& caption = ui.scene.createObject("Caption");
    caption.layout.size = { 400, 400 };
    caption.addComponent<engine::Label>().text = "Spin";
    ui.scene.load();

    ui.tap(ui.pixel({ 0, 0 }));
    EXPECT_EQ(clicks, 1);

    // A popup panel drawn over the button shields it; a see-through panel does not.
    auto& popup = ui.scene.createObject("Popup");
    popup.layout.size = { 1080, 1920 };
    auto& popupPanel = popup.addComponent<engine::Panel>();
    ui.tap(ui.pixel({ 0, 0 }));
    EXPECT_EQ(clicks, 1);
    popupPanel.color = engine::Color::clear();
    ui.tap(ui.pixel({ 0, 0 }));
    EXPECT_EQ(clicks, 2);
    // A hidden popup takes nothing either.
    popupPanel.color = engine::Color::white();
    popup.setActive(false);
    ui.tap(ui.pixel({ 0, 0 }));
    EXPECT_EQ(clicks, 3);
}

TEST(EventSystem, ButtonsThatCannotBeUsedOrAreHiddenDoNotClick)
{
    Ui ui;
    int clicks = 0;
    auto& object = ui.button("Button", { 0, 0 }, clicks);
    auto* button = object.getComponent<engine::Button>();
    ui.scene.load();

    button->interactable = false;
    ui.down(ui.pixel({ 0, 0 }));
    EXPECT_FALSE(button->pressed);
    ui.up(ui.pixel({ 0, 0 }));
    EXPECT_EQ(clicks, 0);

    // Hidden while held: released, and the release clicks nothing.
    button->interactable = true;
    ui.down(ui.pixel({ 0, 0 }));
    EXPECT_TRUE(button->pressed);
    object.setActive(false);
    ui.up(ui.pixel({ 0, 0 }));
    EXPECT_FALSE(button->pressed);
    EXPECT_EQ(clicks, 0);
}

TEST(EventSystem, AButtonDestroyedWhileHeldIsForgotten)
{
    Ui ui;
    int clicks = 0;
    auto& object = ui.button("Button", { 0, 0 }, clicks);
    ui.scene.load();
    ui.down(ui.pixel({ 0, 0 }));
    ui.scene.destroy(object);
    ui.scene.frame(1.0 / 60);
    EXPECT_EQ(ui.events.pressedButton(), nullptr);
    ui.up(ui.pixel({ 0, 0 }));
    EXPECT_EQ(clicks, 0);
}

TEST(EventSystem, ATapFlipsAToggle)
{
    Ui ui;
    auto& object = ui.scene.createObject("Toggle");
    object.layout.size = { 100, 100 };
    auto& toggle = object.addComponent<engine::Toggle>();
    std::vector<bool> changes;
    toggle.onValueChanged.push_back([&](bool on) { changes.push_back(on); });
    ui.scene.load();

    ui.tap(ui.pixel({ 0, 0 }));
    ui.tap(ui.pixel({ 0, 0 }));
    EXPECT_EQ(changes, (std::vector<bool> { true, false }));
}

TEST(EventSystem, TheTappedInputFieldTakesTypedTextUntilFocusMovesOn)
{
    Ui ui;
    auto make = [&](const std::string& name, Vec2 at) -> engine::InputField& {
        auto& object = ui.scene.createObject(name);
        object.layout.position = at;
        object.layout.size = { 600, 100 };
        return object.addComponent<engine::InputField>();
    };
    auto& phone = make("Phone", { 0, 200 });
    phone.content = engine::InputField::Content::Phone;
    auto& amount = make("Amount", { 0, -200 });
    ui.scene.load();

    ui.scene.input().textEvent("12"); // nothing focused: typed text goes nowhere
    ui.scene.frame(1.0 / 60);
    EXPECT_EQ(phone.text, "");

    ui.tap(ui.pixel({ 0, 200 }));
    EXPECT_TRUE(phone.focused);
    ui.scene.input().textEvent("98a7");
    ui.scene.frame(1.0 / 60);
    EXPECT_EQ(phone.text, "987"); // the field's own rules still apply
    ui.scene.input().keyEvent(engine::Key::Backspace, true);
    ui.scene.frame(1.0 / 60);
    ui.scene.input().keyEvent(engine::Key::Backspace, false);
    ui.scene.frame(1.0 / 60);
    EXPECT_EQ(phone.text, "98");

    ui.tap(ui.pixel({ 0, -200 }));
    EXPECT_FALSE(phone.focused);
    EXPECT_TRUE(amount.focused);
    ui.scene.input().textEvent("5");
    ui.scene.frame(1.0 / 60);
    EXPECT_EQ(amount.text, "5");
    EXPECT_EQ(phone.text, "98");

    // Return ends the typing; so does a tap on nothing.
    ui.scene.input().keyEvent(engine::Key::Return, true);
    ui.scene.frame(1.0 / 60);
    EXPECT_FALSE(amount.focused);
    ui.tap(ui.pixel({ 0, 200 }));
    ui.tap(ui.pixel({ 0, 800 }));
    EXPECT_FALSE(phone.focused);
    EXPECT_EQ(ui.events.focusedField(), nullptr);
}

} // namespace
