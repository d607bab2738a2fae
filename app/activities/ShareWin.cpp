#include "app/activities/ShareWin.h"

#include "protocol/Endpoints.h"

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
    Web::screens.shareCodeAnswer.set(this, [this](const std::string& body) { codeAnswered(body); });
}

void ShareWin::onDestroy()
{
    Web::screens.shareCodeAnswer.clear(this);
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
    Web::w->ShareWinData(code);
}

void ShareWin::codeAnswered(const std::string& body)
{
    const auto skipped = [this](std::string_view what) {
        log().info(std::string(protocol::endpoint::kShareAndWin) + ": " + std::string(what)
            + " is missing; that part of the answer is skipped");
    };
    if (!enteredCode) {
        skipped("ShareWin.s.enteredCode");
        return;
    }
    // The player may have changed the field meanwhile: its text now counts.
    // A refusal or an emptied field never wins, whatever the refusal's text
    // holds.
    const std::string code = enteredCode->text;
    const bool accepted = !code.empty() && !body.starts_with("Failed") && containsText(body, code);
    if (!accepted) {
        if (WrongInfoBanner)
            WrongInfoBanner->setActive(true);
        else
            skipped("ShareWin.s.WrongInfoBanner");
        return;
    }
    if (WinBanner)
        WinBanner->setActive(true);
    else
        skipped("ShareWin.s.WinBanner");
    const std::string shared = settings().getString("share") + "," + body;
    settings().setString("share", shared);
    log().info(shared);
    // The server paid the reward itself, with no coin sync of ours.
    if (Web::w)
        Web::w->RefreshBalance();
}
