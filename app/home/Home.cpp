/*
 * Draws the coin and rupee balance each frame from GameManager and runs the share flow. Both
 * ShareText overloads end in one coroutine, share(), which ShareText starts only while
 * isProcessing is false. It hands the text to the platform's share service, passes the outcome's
 * note to the caller's sink, then waits for isFocus, which onApplicationFocus keeps current. The
 * operators' line arrives through a Web::screens handler that is held from awake to onDestroy.
 */
#include "app/home/Home.h"

#include "protocol/Endpoints.h"

#include "app/activities/PrizeBand.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "platform/share/Share.h"

std::string coinsText(float coins)
{
    return coinText(coins);
}

std::string rupeesText(float coins)
{
    // A hundred coins make one rupee: 250 coins are formatted as 2.5.
    return coinText(coins / 100.0f);
}

void Home::awake()
{
    h = this;
    Web::screens.topText.set(this, [this](const std::string& body) {
        if (TopTextLabel)
            TopTextLabel->text = body;
        else
            log().info(std::string(protocol::endpoint::kTopText)
                + ": Home.h.TopTextLabel is missing; that part of the answer is skipped");
    });
}

void Home::onDestroy()
{
    Web::screens.topText.clear(this);
    // Cleared only while it still points here, so a newer instance that has taken over h stays
    // reachable.
    if (h == this)
        h = nullptr;
}

void Home::start()
{
    if (shareButton)
        shareButton->addListener([this] { ShareText(); });
}

void Home::update()
{
    const GameManager* gm = GameManager::GM;
    if (!gm)
        return;
    if (myTotalCoin)
        myTotalCoin->text = coinsText(gm->MyGameCoin);
    if (myTotalRupees)
        myTotalRupees->text = rupeesText(gm->MyGameCoin);
}

void Home::onApplicationFocus(bool focus)
{
    // Starts out false, so a share flow keeps waiting until focus has been reported as true.
    isFocus = focus;
}

std::string Home::inviteText(const std::string& shareText, const std::string& ownCode)
{
    if (ownCode.empty())
        return shareText;
    // With "Play" and "AB12" the result is "Play", a line break, then "My code: AB12" and the
    // hint; without share text the code line stands alone.
    const std::string codeLine = "My code: " + ownCode + " (enter it on the Share & Win screen)";
    return shareText.empty() ? codeLine : shareText + "\n" + codeLine;
}

void Home::ShareText()
{
    ShareText([this](const std::string& note) { showNote(note); });
}

void Home::ShareText(NoteSink tellPlayer)
{
    // A press during a running share is dropped along with its sink, so that caller gets no note.
    if (isProcessing)
        return;
    startTask(share(std::move(tellPlayer)));
}

engine::Task Home::ShareTextInAnroid()
{
    return share([this](const std::string& note) { showNote(note); });
}

engine::Task Home::share(NoteSink tellPlayer)
{
    // Without Web, or before its share text has arrived, empty strings go in and inviteText leaves
    // out what is missing.
    const std::string text = inviteText(Web::w && Web::w->ShareAppLink ? *Web::w->ShareAppLink : std::string(),
        Web::w ? Web::w->ownReferralCode() : std::string());
    isProcessing = true;
    // However the task ends (also when the screen is hidden while it waits
    // for the focus), the flow ends with it: a flow stuck in "sharing" would
    // refuse every later press for the rest of the run.
    struct EndsTheFlow {
        bool& processing;
        ~EndsTheFlow() { processing = false; }
    } endsTheFlow { isProcessing };

    if (auto* share = scene().service<platform::Share>()) {
        const platform::Share::Outcome outcome = share->shareText(kShareSubject, text, kShareTitle);
        if (!outcome.note.empty() && tellPlayer)
            tellPlayer(outcome.note);
    } else {
        log().info("Home: no share sheet on this platform; nothing was shared");
    }
    // The share sheet takes the focus while it is open.
    co_await engine::WaitUntil { [this] { return isFocus; } };
}

void Home::showNote(const std::string& text)
{
    if (!shareNote)
        return;
    shareNote->text = text;
    engine::GameObject& shown = shareNotePanel ? *shareNotePanel : shareNote->gameObject();
    shown.setActive(true);
    // The pending hide belongs to the previous note. Left running, it would take down a note shown
    // at second 3 at second 4 instead of second 7.
    stopTask(note_);
    note_ = invoke(kNoteSeconds, [&shown] { shown.setActive(false); });
}
