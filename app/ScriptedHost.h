#pragma once

#include "app/AppHost.h"

namespace platform {
class Device;
class ScriptPlayer;
}

// Plays an automation script on top of another host: one step before each
// frame, in a window or headless. A script error or its quit command ends the
// run through the device, as the player's own quit would.
class ScriptedHost final : public AppHost {
public:
    ScriptedHost(AppHost& inner, platform::ScriptPlayer& script, platform::Device& device);

    bool pollEvents(engine::Scene& scene) override;
    void present(engine::Scene& scene) override;

private:
    AppHost& inner_;
    platform::ScriptPlayer& script_;
    platform::Device& device_;
    bool reported_ = false;
};
