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
    if (l == this)
        l = nullptr;
}

void Login::start()
{
    if (settings().getString("Email").size() < kRegisteredLength)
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
