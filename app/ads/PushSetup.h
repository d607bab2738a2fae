#pragma once

#include "engine/Component.h"

namespace platform {
struct PushOpenedResult;
}

// Configures the push-notification service once, when it starts. The app does
// nothing of its own with a notification: opening one and answering the
// permission prompt are acknowledged and left there.
class PushSetup : public engine::Component {
public:
    static void OnPushNotificationOpened(const platform::PushOpenedResult& result);
    void OnPushPromptResponse(bool accepted);

protected:
    void start() override;
};
