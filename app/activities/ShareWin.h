#pragma once

#include "engine/Component.h"
#include "engine/Widgets.h"

#include <string>

namespace engine {
class GameObject;
}

// The referral screen: the player's own code, to hand to friends, and a
// friend's code to send. The backend decides whether the code wins.
class ShareWin : public engine::Component {
public:
    static inline ShareWin* s = nullptr;
    // A code must be longer than this.
    static constexpr std::size_t kShortestRefused = 3;

    // The player's own code, derived from the device identifier; empty until
    // the backend client has the identifier.
    engine::Label* myCode = nullptr;
    // A friend's code, as typed.
    engine::InputField* enteredCode = nullptr;
    engine::GameObject* WinBanner = nullptr;
    engine::GameObject* WrongInfoBanner = nullptr;

    void onClickSubmit();

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void fillMyCode();
    void refuse();
    // The backend's answer to the code sent.
    void codeAnswered(const std::string& body);
};
