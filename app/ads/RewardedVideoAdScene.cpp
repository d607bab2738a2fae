/*
 * Carries a rewarded video from load to payout through a chain of callbacks. LoadRewardedVideo
 * replaces the ad and attaches its handlers, the loaded handler shows it at once, and click,
 * validation and close each lead to payPendingReward. The pending amount lives in
 * Web::w->WatchWinPoint and is set back to "0" by the first payout, so the later events of the
 * same ad find nothing left to pay.
 */
#include "app/ads/RewardedVideoAdScene.h"

#include "app/backend/AnswerReading.h"
#include "app/backend/Web.h"
#include "app/config/AppConfig.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"

void RewardedVideoAdScene::awake()
{
    if (auto* network = scene().service<platform::ads::AdNetwork>())
        network->initialize();
    r = this;
    Web::screens.adUnitsReady.set(this, [this] { LoadRewardedVideo(); });
}

void RewardedVideoAdScene::onDestroy()
{
    // The callback registered in awake captures this, so it has to go before the object does.
    Web::screens.adUnitsReady.clear(this);
    if (rewardedVideoAd)
        rewardedVideoAd->dispose();
    log().info("RewardedVideoAdTest was destroyed!");
    if (r == this)
        r = nullptr;
}

void RewardedVideoAdScene::status(const std::string& text)
{
    if (statusLabel)
        statusLabel->text = text;
}

void RewardedVideoAdScene::LoadRewardedVideo()
{
    status("Loading rewardedVideo ad...");
    auto* network = scene().service<platform::ads::AdNetwork>();
    if (!network) {
        log().info("RewardedVideoAdScene: no ad network on this platform");
        return;
    }
    // The ad being replaced must go first: left alone it would still be on
    // screen and call its handlers.
    if (rewardedVideoAd)
        rewardedVideoAd->dispose();
    const AppConfig* config = appConfig(scene());
    auto ad = network->createRewardedVideo(config ? config->adRewardedPlacementId : std::string());
    rewardedVideoAd = ad;
    ad->registerWith(gameObject().name());
    // With a reward pending the player pressed Watch: their own video, which
    // the network shows at once. The one after the ad-unit answer is paced.
    ad->playerRequested = Web::w && Web::w->WatchWinPoint != "0";

    // Each handler acts for its own ad only, never for a later one.
    platform::ads::RewardedVideoAd* self = ad.get();
    // Compares addresses through a raw pointer: a shared_ptr captured in the ad's own handlers
    // would make the ad keep itself alive.
    auto mine = [this, self] { return rewardedVideoAd.get() == self; };
    ad->handlers.loaded = [this, self, mine] {
        if (!mine())
            return;
        log().info("RewardedVideo ad loaded.");
        // Must be set before the show call below, which returns early while it is false.
        isLoaded = true;
        didClose = false;
        status(std::string("Ad loaded and is ") + (self->isValid() ? "valid" : "invalid") + ". Click show to present!");
        ShowRewardedVideo();
    };
    ad->handlers.failedToLoad = [this, mine](const std::string& error) {
        if (!mine())
            return;
        log().info("RewardedVideo ad failed to load with error: " + error);
        status("RewardedVideo ad failed to load. Check console for details.");
        // The reward stays pending for the next press; the loading panel
        // must not stay up for good.
        if (Web::w && Web::w->watchwinLoading)
            Web::w->watchwinLoading->setActive(false);
    };
    ad->handlers.impression = [this, mine] {
        if (mine())
            log().info("RewardedVideo ad logged impression.");
    };
    ad->handlers.clicked = [this, mine] {
        if (!mine())
            return;
        log().info("RewardedVideo ad clicked.");
        payPendingReward();
    };
    ad->handlers.rewardValidated = [this, mine] {
        if (!mine())
            return;
        log().info("Rewarded video ad validated by server");
        payPendingReward();
    };
    ad->handlers.rewardNotValidated = [this, mine] {
        if (mine())
            log().info("Rewarded video ad not validated, or no response from server");
    };
    ad->handlers.closed = [this, self, mine] {
        if (!mine())
            return;
        log().info("Rewarded video ad did close.");
        // With "10" pending, a click has already paid 10 and left "0", so this call passes 0 on
        // and the win panel is not opened again. Without a click or validation, the payment
        // happens here.
        payPendingReward();
        didClose = true;
        // rewardedVideoAd still points to this ad afterwards, so mine() stays true until the next
        // load; didClose is what keeps activityDestroyed quiet after a normal close.
        self->dispose();
    };
    ad->handlers.activityDestroyed = [this, mine] {
        if (!mine() || didClose)
            return;
        log().info("Rewarded video activity destroyed without being closed first.");
        log().info("Game should resume. User should not get a reward.");
    };
    // Comes last, so every handler is in place before the network can answer.
    ad->load();
}

void RewardedVideoAdScene::ShowRewardedVideo()
{
    if (!isLoaded || !rewardedVideoAd) {
        status("Ad not loaded. Click load to request an ad.");
        return;
    }
    if (Web::w)
        Web::w->impressionStore();
    rewardedVideoAd->show();
    // One load is good for one show: a second call ends at the test above until another ad has
    // loaded.
    isLoaded = false;
    status("");
}

void RewardedVideoAdScene::payPendingReward()
{
    Web* web = Web::w;
    if (!web) {
        log().info("RewardedVideoAdScene: Web is missing; the reward is not paid");
        return;
    }
    // Only this class and the watch button write it: "0" or "10".
    const auto coins = readInteger(web->WatchWinPoint);
    if (!coins) {
        std::string problem = "RewardedVideoAdScene: the pending reward is not a number (";
        problem.append(web->WatchWinPoint).append("); 0 is paid");
        log().error(problem);
    }
    // An unreadable amount is logged above and goes on as 0, so the loading panel is still taken
    // down and the pending value still reset.
    web->StoreCoin(coins.value_or(0));
    if (web->watchwinLoading)
        web->watchwinLoading->setActive(false);
    // Reads the pending value before the reset below; the panel opens when something was pending,
    // not on the repeat calls.
    if (web->WatchWinPoint != "0" && web->WatchwinPanel)
        web->WatchwinPanel->setActive(true);
    // Without this reset the next click, validation or close would pay the same reward again.
    web->WatchWinPoint = std::string("0");
}
