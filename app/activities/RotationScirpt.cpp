#include "app/activities/RotationScirpt.h"

#include "engine/GameObject.h"

#include <cmath>

void RotationScirpt::awake()
{
    r = this;
}

void RotationScirpt::onDestroy()
{
    if (r == this)
        r = nullptr;
}

void RotationScirpt::onEnable()
{
    startTask(rotation());
}

void RotationScirpt::movewheel()
{
    startTask(rotation());
}

engine::Task RotationScirpt::rotation()
{
    auto& layout = gameObject().layout;
    layout.rotationZ = std::fmod(layout.rotationZ + kStepDegrees, 360.0f);
    co_await engine::WaitSeconds { kStepSeconds };
    // Each step hands over to a fresh task, so a chain never ends by itself
    // and never grows a coroutine frame.
    startTask(rotation());
}
