#pragma once

#include "engine/Component.h"

namespace engine {
class GameObject;
}

// The watch reward: a press uses a watch turn and plays the ad network's
// rewarded video, whose first click, validation or close pays 10 coins.
class WatchandWin : public engine::Component {
public:
    static constexpr const char* kPrize = "10";

    engine::GameObject* errPanel = nullptr;
    // Carries the RewardedVideoAdScene.
    engine::GameObject* adsSystem = nullptr;

    void onClickWinButton();

protected:
    // Every visit reads the turns anew: the server may have renewed them.
    void onEnable() override;

private:
    void playVideo();
};
