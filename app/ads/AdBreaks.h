#pragma once

#include <functional>
#include <vector>

namespace engine {
class GameObject;
class Scene;
}

// Tells the ad SDKs when one of these screens is shown (an activity, its play
// or its result): their interstitials wait for the break after it. The
// screens must live as long as the scene; without an ad stage it does nothing.
void keepInterstitialsForBreaks(engine::Scene& scene, std::vector<engine::GameObject*> activityScreens);

// Tells the ad SDKs while a result the player has been shown is not yet drawn
// for reading (resultComing answers that): the video after it waits until the
// result has been readable for the whole pause the pacing gives it.
void keepVideosForReadableResults(engine::Scene& scene, std::function<bool()> resultComing);
