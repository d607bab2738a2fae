#include "app/core/GameManager.h"

#include "app/backend/Web.h"
#include "app/config/AppConfig.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "platform/device/Device.h"

namespace {

// Entry 0 is shown, entries 1 to 6 hidden; later entries are left alone.
constexpr std::size_t kBackEntries = 7;

} // namespace

void GameManager::awake()
{
    GM = this;
}

void GameManager::onDestroy()
{
    // If another instance has since taken over GM, the pointer must survive this one's end.
    if (GM == this)
        GM = nullptr;
}

void GameManager::start()
{
    Web* web = Web::w;
    if (!web) {
        log().info("GameManager: Web is missing; the start-up requests are skipped");
        return;
    }
    // Each call only starts its request: all of them are under way together.
    web->StoreCoin(0);
    web->SpinData();
    web->ScratchData();
    web->LuckyData();
    web->DailyWinData();
    web->TopText();
    web->MathStore(0);
    web->seen();
    auto* device = scene().service<platform::Device>();
    log().info(std::to_string(device ? device->localTime().day : 0));
    web->FetchSysdate();
    // An app left running past midnight would otherwise keep yesterday's
    // turns (and "Come back tomorrow") until its next start.
    if (dayRecheckSeconds > 0)
        startTask(watchDay());
}

engine::Task GameManager::watchDay()
{
    for (;;) {
        co_await engine::WaitSeconds { dayRecheckSeconds };
        if (Web::w)
            Web::w->RecheckDay();
    }
}

void GameManager::update()
{
    // Every frame the key is held, not only the first.
    if (!input().key(engine::Key::Escape))
        return;
    log().info("BackButtonPressed");
    // The flag limits this to one line; a held key would otherwise repeat it every frame.
    if (backBtn.size() < kBackEntries && !reportedShortBackList_) {
        reportedShortBackList_ = true;
        log().info("GameManager: backBtn has " + std::to_string(backBtn.size()) + " of its " + std::to_string(kBackEntries)
            + " panels; the missing ones are skipped");
    }
    if (!backBtn.empty() && backBtn[0])
        backBtn[0]->setActive(true);
    // Stops at whichever limit comes first: with three panels only 1 and 2 are hidden.
    for (std::size_t i = 1; i < kBackEntries && i < backBtn.size(); ++i) {
        if (backBtn[i])
            backBtn[i]->setActive(false);
    }
}

void GameManager::openInBrowser(const std::string& url)
{
    if (auto* device = scene().service<platform::Device>())
        device->openUrl(url);
}

void GameManager::quitApp()
{
    if (auto* device = scene().service<platform::Device>())
        device->quit();
}

void GameManager::OpenPrivacyPolicy()
{
    // Until the answer with the link has arrived, a press does nothing.
    if (Web::w && Web::w->PPlink)
        openInBrowser(*Web::w->PPlink);
}

void GameManager::OpenQureka()
{
    if (const AppConfig* config = appConfig(scene()))
        openInBrowser(config->quizSiteUrl);
}

void GameManager::OpenHomeBanner()
{
    if (Web::w && Web::w->homeBannerLink)
        openInBrowser(*Web::w->homeBannerLink);
}

void GameManager::openLinkDailyTask(int a)
{
    if (a < 0 || static_cast<std::size_t>(a) >= dailyTaskLink.size())
        return;
    const std::string link = dailyTaskLink[static_cast<std::size_t>(a)];
    // The link itself is the settings key; 0 is logged when nothing is stored under it.
    log().info(std::to_string(settings().getInt(link, 0)));
    openInBrowser(link);
}

void GameManager::LaunchNewLinks(int a)
{
    if (!Web::w || a < 0 || static_cast<std::size_t>(a) >= Web::w->homeLinksNew.size())
        return;
    openInBrowser(Web::w->homeLinksNew[static_cast<std::size_t>(a)]);
}

engine::Task GameManager::ConnectionC()
{
    co_await engine::WaitSeconds { 5 };
    // Read after the wait, so a connection noted within the five seconds keeps the app open.
    if (!isOnline)
        quitApp();
    // The handle must reach stopTask before it is cleared.
    stopTask(Conn);
    Conn = {};
}

engine::Task GameManager::quitting()
{
    log().info("quitttt");
    // Suspends only this task; frames keep running until the app quits.
    co_await engine::WaitSeconds { 3 };
    quitApp();
}
