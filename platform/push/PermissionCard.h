#pragma once

#include "platform/push/PushService.h"

namespace engine {
class GameObject;
class Scene;
} // namespace engine

namespace platform {

// The simulated push SDK's permission prompt in the window: a small card over
// the whole scene, with "Allow" and "Not now". Either button takes the card
// away and gives its answer. The card is a top-level object, so it lies over
// every screen until answered; it goes with the scene. Scripts press its
// buttons with "call PushPermissionPrompt.Allow" or ".NotNow".
engine::GameObject& showPermissionCard(engine::Scene& scene, PushService::PromptHandler answer);

// The name of the card's top-level object.
inline constexpr const char* kPermissionCardName = "PushPermissionPrompt";

} // namespace platform
