#pragma once

#include "engine/Component.h"
#include "engine/Task.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}
class TaskCard;

// The earn-more panel: one promotion card per picture and link pair of the
// banner answer, built when the panel is first shown. A card's tap asks the
// backend; a positive answer opens the link and pays 50 coins five seconds
// later.
class EarnMorePanel : public engine::Component {
public:
    static inline EarnMorePanel* e = nullptr;

    static constexpr int kReward = 50;
    static constexpr double kRewardWaitSeconds = 5;

    // The card every copy is made from (it carries a TaskCard), and the
    // container the copies go under.
    engine::GameObject* cardTemplate = nullptr;
    engine::GameObject* parent = nullptr;
    engine::GameObject* winPanel = nullptr;
    engine::GameObject* limitPanel = nullptr;

    // The task check's answer, and the link of the card that was tapped.
    void getDataAfterFetch(const std::string& s, const std::string& link);

    // The reward wait: 5 seconds, then the coin sync and the win panel. It
    // runs on the backend client, which lives for the whole run: the backend
    // has used the visit when it answered, so closing the panel meanwhile
    // must not lose the coins.
    static engine::Task CheckWAitTimer();

    // Taps card number n (as numbered from 1) as a player would.
    void tapCard(int n);
    // The cards made so far, in the order of the answer.
    const std::vector<TaskCard*>& cards() const { return cards_; }

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    void buildCards();

    std::int32_t count = 1;
    std::vector<TaskCard*> cards_;
};
