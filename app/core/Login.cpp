/*
 * Sends an installation whose stored "Email" has fewer than 6 characters, an empty one included,
 * to the profile fetch, and hides the panel on both paths.
 */
#include "app/core/Login.h"

#include "app/backend/Web.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"

namespace {

// A stored identifier shorter than this means the device never registered.
constexpr std::size_t kRegisteredLength = 6;

} // namespace

void Login::awake()
{
    l = this;
}

void Login::onDestroy()
{
    // A newer instance may already have replaced l; clearing it then would lose the live one.
    if (l == this)
        l = nullptr;
}

bool Login::registered(std::string_view storedEmail)
{
    return storedEmail.size() >= kRegisteredLength;
}

void Login::start()
{
    if (!registered(settings().getString("Email")))
        LoginNow();
    else
        gameObject().setActive(false);
}

void Login::LoginNow()
{
    if (Web::w)
        Web::w->FetchProfile();
    else
        log().info("Login: Web is missing; the profile fetch is skipped");
    if (l)
        l->gameObject().setActive(false);
}
