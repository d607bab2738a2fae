#include "platform/push/SimulatedPush.h"

namespace platform {

const char* inFocusDisplayName(InFocusDisplay mode)
{
    switch (mode) {
    case InFocusDisplay::Nothing:
        return "nothing";
    case InFocusDisplay::InAppAlert:
        return "in_app_alert";
    case InFocusDisplay::SystemNotification:
        return "system_notification";
    }
    return "unknown";
}

SimulatedPush::SimulatedPush(Presenter presenter) : presenter_(std::move(presenter)) { }

void SimulatedPush::record(std::string call, bool inOrder)
{
    calls_.push_back(inOrder ? std::move(call) : std::move(call) + " (out of order)");
}

void SimulatedPush::beginInit(const std::string& appId)
{
    record("beginInit " + appId, !initBegun_);
    appId_ = appId;
    initBegun_ = true;
}

void SimulatedPush::setNotificationOpenedHandler(OpenedHandler handler)
{
    record("setNotificationOpenedHandler", initBegun_ && !initialised_);
    opened_ = std::move(handler);
}

void SimulatedPush::setSettings(const std::map<std::string, bool>& settings)
{
    std::string call = "setSettings";
    for (const auto& [key, on] : settings)
        call += " " + key + (on ? "=true" : "=false");
    record(std::move(call), initBegun_ && !initialised_);
    for (const auto& [key, on] : settings)
        settings_[key] = on;
}

void SimulatedPush::endInit()
{
    record("endInit", initBegun_ && !initialised_);
    initialised_ = initBegun_;
}

void SimulatedPush::setInFocusDisplay(InFocusDisplay mode)
{
    record(std::string("setInFocusDisplay ") + inFocusDisplayName(mode), initialised_);
    inFocus_ = mode;
}

void SimulatedPush::promptForPermission(PromptHandler handler)
{
    record("promptForPermission", initialised_ && !prompting_);
    if (prompting_)
        return; // one prompt at a time, as on a phone
    prompting_ = true;
    auto answer = [this, handler = std::move(handler)](bool accepted) {
        if (!prompting_)
            return; // answered already
        prompting_ = false;
        permission_ = accepted;
        record(accepted ? "permission allowed" : "permission not now", true);
        if (handler)
            handler(accepted);
    };
    if (presenter_)
        presenter_(std::move(answer));
    else
        answer(false);
}

bool SimulatedPush::deliverTestNotification(const PushNotification& notification, const std::string& actionId)
{
    const bool deliverable = initialised_ && opened_;
    record("delivered \"" + notification.title + "\"" + (deliverable ? "" : " (no handler)"), true);
    if (!deliverable)
        return false;
    opened_(PushOpenedResult { notification, actionId });
    return true;
}

} // namespace platform
