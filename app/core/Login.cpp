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

bool Login::Run::requestsWait(const engine::SettingsStore& settings)
{
    if (state_ == State::Undecided) {
        const bool logsIn = l && !registered(settings.getString("Email"));
        state_ = logsIn ? State::UnderWay : State::None;
    }
    return state_ == State::UnderWay;
}

void Login::Run::profileFetchStarted()
{
    state_ = State::UnderWay;
    ++profileFetches_;
}

void Login::Run::profileFetchNotSent()
{
    if (state_ == State::UnderWay)
        state_ = State::NoProfile;
}

void Login::Run::forgetRegistration(engine::SettingsStore& settings, engine::Log& log)
{
    state_ = State::NoProfile;
    forgottenEmail_ = settings.getString("Email");
    settings.deleteKey("Email");
    log.info("Login: no profile answer in this run; the device registers again at the next start");
}

void Login::Run::runEnds(engine::SettingsStore& settings, engine::Log& log)
{
    if (state_ == State::UnderWay && settings.hasKey("Email"))
        forgetRegistration(settings, log);
}

std::string Login::Run::storedEmail(const engine::SettingsStore& settings) const
{
    if (!settings.hasKey("Email"))
        return forgottenEmail_;
    return settings.getString("Email");
}
