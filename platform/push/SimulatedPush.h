#pragma once

#include "platform/push/PushService.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The push SDK of this desktop build: there is no push service here, so it
// keeps the set-up it is given, records every call in order, shows its
// permission prompt through a presenter, and can deliver a test
// notification to the opened-notification handler as if the user had
// opened it.
class SimulatedPush final : public PushService {
public:
    // Shows the permission prompt and later calls answer with the user's
    // choice.
    using Presenter = std::function<void(PromptHandler answer)>;

    // Without a presenter (no window) the prompt answers "not now" at once.
    // With a state file, the user's answer is kept there and later runs give
    // it at once instead of asking again, as a phone remembers it; a "not
    // now" without a window is not kept.
    explicit SimulatedPush(Presenter presenter = {}, std::filesystem::path stateFile = {});

    void setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }
    // The prompt never opens over something that has the screen (an ad):
    // while this says so it waits, and opens at the first pump() after.
    void setScreenTaken(std::function<bool()> taken) { screenTaken_ = std::move(taken); }
    // Opens a prompt that has waited its turn; once per frame.
    void pump();
    // Asked and not answered yet (on screen or waiting to open).
    bool prompting() const { return prompting_; }

    void beginInit(const std::string& appId) override;
    void setNotificationOpenedHandler(OpenedHandler handler) override;
    void setSettings(const std::map<std::string, bool>& settings) override;
    void endInit() override;
    void setInFocusDisplay(InFocusDisplay mode) override;
    void promptForPermission(PromptHandler handler) override;

    // As if a notification had arrived and the user opened it. False when the
    // set-up has not ended or no handler is registered.
    bool deliverTestNotification(const PushNotification& notification, const std::string& actionId = "");

    // Every call, in order: "beginInit zorvane-push",
    // "setNotificationOpenedHandler", "setSettings auto_permission_prompt=false
    // open_urls_in_app=false", "endInit", "setInFocusDisplay
    // system_notification", "promptForPermission", "permission not now"
    // (or "permission allowed", either with " (remembered)" when a former
    // run's answer was given),
    // "delivered ...". Calls out of order are recorded with " (out of order)".
    const std::vector<std::string>& calls() const { return calls_; }

    const std::string& appId() const { return appId_; }
    bool initialised() const { return initialised_; }
    const std::map<std::string, bool>& settings() const { return settings_; }
    InFocusDisplay inFocusDisplay() const { return inFocus_; }
    // The user's answer, once given.
    std::optional<bool> permission() const { return permission_; }

private:
    void record(std::string call, bool inOrder);
    std::optional<bool> rememberedAnswer() const;
    void remember(bool accepted) const;

    Presenter presenter_;
    std::function<bool()> screenTaken_;
    // The answer of a prompt that waits to open.
    std::optional<PromptHandler> waiting_;
    std::filesystem::path stateFile_;
    std::vector<std::string> calls_;
    std::string appId_;
    bool initBegun_ = false;
    bool initialised_ = false;
    OpenedHandler opened_;
    std::map<std::string, bool> settings_;
    InFocusDisplay inFocus_ = InFocusDisplay::InAppAlert;
    std::optional<bool> permission_;
    bool prompting_ = false;
};

const char* inFocusDisplayName(InFocusDisplay mode);

} // namespace platform
