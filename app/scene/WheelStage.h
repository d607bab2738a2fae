#pragma once

#include "app/scene/SceneKit.h"

#include <functional>
#include <string>

class WheelScreen;
class WheelView;

// A wheel screen's wheel: <name> is the object its controller turns (in the
// spin's steps; not drawn), <name>Face the disc the player sees, with the
// ten segment texts <name>Segment0..9, turned smoothly by a WheelView, and
// <name>Pointer at the top.
struct WheelStage {
    engine::GameObject* wheel = nullptr;
    engine::GameObject* face = nullptr;
    WheelView* view = nullptr;
};

inline constexpr float kWheelY = 40;

WheelStage buildWheelStage(engine::GameObject& screen, WheelScreen& controller, const std::string& name,
    const std::string& picture, const std::function<std::string(std::size_t)>& segmentText);

// The result card shows once the wheel has come to rest, then its coins fly.
void celebrateWheelResult(engine::GameObject& screen, const WheelStage& stage, const kit::MessageCard& result,
    const kit::Header& header);
