/*
 * Hands the ad stage two questions to ask later, stored as callbacks, and leaves the waiting
 * itself to the stage.
 */
#include "app/ads/AdBreaks.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "platform/ads/AdStage.h"

#include <algorithm>
#include <utility>

void keepInterstitialsForBreaks(engine::Scene& scene, std::vector<engine::GameObject*> activityScreens)
{
    auto* stage = scene.service<platform::ads::AdStage>();
    if (!stage)
        return;
    // Nulls go before the list moves into the callback, which dereferences each screen without a
    // test; an empty list answers false.
    std::erase(activityScreens, nullptr);
    stage->setActivityOnScreen([screens = std::move(activityScreens)] {
        return std::any_of(screens.begin(), screens.end(),
            [](const engine::GameObject* screen) { return screen->activeInHierarchy(); });
    });
}

void keepVideosForReadableResults(engine::Scene& scene, std::function<bool()> resultComing)
{
    if (auto* stage = scene.service<platform::ads::AdStage>())
        stage->setResultComing(std::move(resultComing));
}
