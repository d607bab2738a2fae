#pragma once

#include "engine/Component.h"
#include "engine/Widgets.h"

#include <string>
#include <vector>

namespace engine {
class GameObject;
}

// Up to six notice slots filled with the operators' notices.
class Notification : public engine::Component {
public:
    static inline Notification* n = nullptr;
    static constexpr std::size_t kSlots = 6;

    std::vector<engine::GameObject*> NotificationPanel;
    std::vector<engine::Label*> NotificationMsg;
    std::vector<std::string> msgList;

    // Fills the slots from Web.w.notifymsg: its ","-pieces, at most six.
    // Called at start and again when the notice answer arrives.
    void ShowNotification();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;
};
