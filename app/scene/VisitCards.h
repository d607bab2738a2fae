#pragma once

#include "engine/Component.h"

#include <vector>

namespace engine {
class GameObject;
}

// The cards a visit to a screen puts up (a result, a refusal, a wait) belong
// to that visit. Leaving the screen, whichever way, takes them down, so none
// is left for the next visit; and a card that an answer raised while the
// player was away is not waiting there when they come back. Only for cards
// whose OK just closes them: a card whose OK does more must stay until it is
// pressed. Sits on the screen's root.
class VisitCards : public engine::Component {
public:
    std::vector<engine::GameObject*> cards;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void takeDown();
};
