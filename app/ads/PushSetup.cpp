/*
 * Gives the push service its app id, handler and settings at start, then asks for permission; both
 * callbacks have empty bodies, so neither an opened notification nor the user's answer changes
 * anything here.
 */
#include "app/ads/PushSetup.h"

#include "app/config/AppConfig.h"

#include "engine/Log.h"
#include "engine/Scene.h"
#include "platform/push/PushService.h"

void PushSetup::OnPushNotificationOpened(const platform::PushOpenedResult& /*result*/) { }

void PushSetup::OnPushPromptResponse(bool /*accepted*/) { }

void PushSetup::start()
{
    auto* push = scene().service<platform::PushService>();
    const AppConfig* config = appConfig(scene());
    if (!push || !config) {
        log().info("PushSetup: no push service in this run; notifications are not set up");
        return;
    }
    push->beginInit(config->pushAppId);
    push->setNotificationOpenedHandler(&PushSetup::OnPushNotificationOpened);
    // Automatic prompting is off because promptForPermission() below asks explicitly, after
    // endInit().
    push->setSettings({
        { platform::PushService::kAutoPrompt, false },
        { platform::PushService::kOpenUrlsInApp, false },
    });
    push->endInit();
    push->setInFocusDisplay(platform::InFocusDisplay::SystemNotification);
    push->promptForPermission([this](bool accepted) { OnPushPromptResponse(accepted); });
}
