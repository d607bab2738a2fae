#include "app/scene/WheelStage.h"

#include "app/activities/WheelScreen.h"
#include "app/scene/ResultEffects.h"
#include "app/scene/WheelView.h"

#include <cmath>
#include <numbers>

WheelStage buildWheelStage(engine::GameObject& screen, WheelScreen& controller, const std::string& name,
    const std::string& picture, const std::function<std::string(std::size_t)>& segmentText)
{
    WheelStage stage;
    stage.wheel = &kit::node(screen, name, { 0, kWheelY, 860, 860 });
    engine::GameObject& face = kit::node(screen, name + "Face", { 0, kWheelY, 860, 860 });
    face.addComponent<engine::Image>().picture = picture;
    // The pointer stands at the top: when the wheel has turned by a
    // segment's final angle (counter-clockwise), that segment's text must
    // sit under it, so each is drawn at that angle short of the top,
    // upright once there.
    for (std::size_t i = 0; i < WheelScreen::kSegmentAngles.size(); ++i) {
        const float finalAngle = static_cast<float>(WheelScreen::kSegmentAngles[i]);
        const float radians = (90.0f - finalAngle) * std::numbers::pi_v<float> / 180.0f;
        auto& number = kit::label(face, name + "Segment" + std::to_string(i), segmentText(i),
            { 300 * std::cos(radians), 300 * std::sin(radians), 160, 80 }, 52, style::kDarkText);
        number.bold = true;
        number.gameObject().layout.rotationZ = -finalAngle;
    }
    stage.face = &face;
    stage.view = &face.addComponent<WheelView>();
    stage.view->wheel = &controller;
    controller.Wheel = stage.wheel;
    kit::image(screen, name + "Pointer", "wheel/pointer", { 0, kWheelY + 470, 90, 120 });
    return stage;
}

void celebrateWheelResult(engine::GameObject& screen, const WheelStage& stage, const kit::MessageCard& result,
    const kit::Header& header)
{
    WheelView* view = stage.view;
    celebrateResult(screen, *result.root, *result.text, header, [view] { return !view->turning(); });
}
