#include "app/activities/ShareWin.h"

#include "app/backend/AnswerReading.h"
#include "app/backend/Web.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"

namespace {

std::size_t characters(const std::string& utf8)
{
    std::size_t count = 0;
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80;
    return count;
}

} // namespace

void ShareWin::awake()
{
    s = this;
}

void ShareWin::onDestroy()
{
    if (s == this)
        s = nullptr;
}

void ShareWin::start()
{
    fillMyCode();
}

void ShareWin::update()
{
    // The identifier may come after the screen opened (a first run's login).
    if (myCode && myCode->text.empty())
        fillMyCode();
}

void ShareWin::fillMyCode()
{
    if (!myCode || !Web::w)
        return;
    // The identifier is the player's credential; friends get the code
    // derived from it, never the identifier itself. Empty while Web has none.
    myCode->text = Web::w->ownReferralCode();
}

void ShareWin::refuse()
{
    if (WrongInfoBanner)
        WrongInfoBanner->setActive(true);
}

void ShareWin::onClickSubmit()
{
    if (!enteredCode || !Web::w)
        return;
    if (!myCode || myCode->text.empty() || Web::w->ownReferralCode().empty()) {
        log().info("ShareWin: this device has no identifier yet; the code is not sent");
        refuse();
        return;
    }
    const std::string& code = enteredCode->text;
    const bool longEnough = characters(code) > kShortestRefused;
    const bool redeemedBefore = containsText(settings().getString("share"), code);
    const bool ownCode = code == myCode->text;
    if (!longEnough || redeemedBefore || ownCode) {
        refuse();
        return;
    }
    Web::w->ShareWinData();
}
