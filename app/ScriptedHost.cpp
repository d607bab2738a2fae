/*
 * Lets the inner host poll first and then advances the script, so a closed window ends the run
 * without another script step.
 */
#include "app/ScriptedHost.h"

#include "platform/device/Device.h"
#include "platform/script/ScriptPlayer.h"

#include <cstdio>

ScriptedHost::ScriptedHost(AppHost& inner, platform::ScriptPlayer& script, platform::Device& device)
    : inner_(inner)
    , script_(script)
    , device_(device)
{
}

bool ScriptedHost::pollEvents(engine::Scene& scene)
{
    if (!inner_.pollEvents(scene))
        return false;
    script_.step(scene);
    if (script_.error() && !reported_) {
        reported_ = true;
        std::fprintf(stderr, "zorvane: script: %s\n", script_.error()->c_str());
        device_.quit();
    }
    if (script_.quitRequested())
        device_.quit();
    // Still true after a quit: the request goes through the device, so the current frame runs and
    // is presented.
    return true;
}

void ScriptedHost::present(engine::Scene& scene)
{
    inner_.present(scene);
}
