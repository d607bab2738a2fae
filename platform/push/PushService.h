#pragma once

#include <functional>
#include <map>
#include <string>

namespace platform {

// A notification as the push service hands it to the app.
struct PushNotification {
    std::string title;
    std::string body;
    // An address the notification points to; empty for none.
    std::string url;
};

// What the app learns when the user opens a notification.
struct PushOpenedResult {
    PushNotification notification;
    // Which of the notification's buttons was pressed; empty for the
    // notification itself.
    std::string actionId;
};

// How a notification that arrives while the app is in front is shown.
enum class InFocusDisplay { Nothing, InAppAlert, SystemNotification };

// The push-notification service's SDK, as the app drives it: initialisation
// is begun, given its handler and settings, and ended; then the in-focus
// display is chosen and the user asked for permission. Every handler is
// called on the main thread.
class PushService {
public:
    using OpenedHandler = std::function<void(const PushOpenedResult&)>;
    using PromptHandler = std::function<void(bool accepted)>;

    // The keys of the settings map.
    static constexpr const char* kAutoPrompt = "auto_permission_prompt";
    static constexpr const char* kOpenUrlsInApp = "open_urls_in_app";

    virtual ~PushService() = default;

    // The application id the service issued; no sender project number.
    virtual void beginInit(const std::string& appId) = 0;
    virtual void setNotificationOpenedHandler(OpenedHandler handler) = 0;
    virtual void setSettings(const std::map<std::string, bool>& settings) = 0;
    virtual void endInit() = 0;
    virtual void setInFocusDisplay(InFocusDisplay mode) = 0;
    // Shows the permission prompt; the handler gets the user's answer.
    virtual void promptForPermission(PromptHandler handler) = 0;
};

} // namespace platform
