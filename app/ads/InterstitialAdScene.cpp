/*
 * Loads an interstitial on request and shows it from its loaded handler. LoadInterstitial replaces
 * any earlier ad, sets the handlers and then calls load; ShowInterstitial uses up isLoaded, so one
 * load allows one show. The closed handler disposes the ad, and didClose tells the
 * activityDestroyed handler whether that has happened.
 */
#include "app/ads/InterstitialAdScene.h"

#include "app/backend/Web.h"
#include "app/config/AppConfig.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"

void InterstitialAdScene::awake()
{
    if (auto* network = scene().service<platform::ads::AdNetwork>())
        network->initialize();
    i = this;
}

void InterstitialAdScene::onDestroy()
{
    if (interstitialAd)
        interstitialAd->dispose();
    log().info("InterstitialAdTest was destroyed!");
    // Leaves i alone if another instance's awake has replaced it.
    if (i == this)
        i = nullptr;
}

void InterstitialAdScene::status(const std::string& text)
{
    if (statusLabel)
        statusLabel->text = text;
}

void InterstitialAdScene::LoadInterstitial()
{
    status("Loading interstitial ad...");
    auto* network = scene().service<platform::ads::AdNetwork>();
    if (!network) {
        log().info("InterstitialAdScene: no ad network on this platform");
        return;
    }
    if (interstitialAd)
        interstitialAd->dispose();
    const AppConfig* config = appConfig(scene());
    auto ad = network->createInterstitial(config ? config->adInterstitialPlacementId : std::string());
    interstitialAd = ad;
    ad->registerWith(gameObject().name());

    platform::ads::InterstitialAd* self = ad.get();
    // Handlers of an ad that a later LoadInterstitial has replaced compare unequal here and do
    // nothing, so they cannot change isLoaded or didClose for the current one.
    auto mine = [this, self] { return interstitialAd.get() == self; };
    ad->handlers.loaded = [this, self, mine] {
        if (!mine())
            return;
        log().info("Interstitial ad loaded.");
        // Must be set before ShowInterstitial below, which otherwise refuses and only writes a
        // status text.
        isLoaded = true;
        didClose = false;
        status(std::string("Ad loaded and is ") + (self->isValid() ? "valid" : "invalid") + ". Click show to present!");
        ShowInterstitial();
    };
    ad->handlers.failedToLoad = [this, mine](const std::string& error) {
        if (!mine())
            return;
        log().info("Interstitial ad failed to load with error: " + error);
        status("Interstitial ad failed to load. Check console for details.");
    };
    ad->handlers.impression = [this, mine] {
        if (mine())
            log().info("Interstitial ad logged impression.");
    };
    ad->handlers.clicked = [this, mine] {
        if (mine())
            log().info("Interstitial ad clicked.");
    };
    ad->handlers.closed = [this, self, mine] {
        if (!mine())
            return;
        log().info("Interstitial ad did close.");
        didClose = true;
        // interstitialAd keeps its pointer, so mine still holds for an activityDestroyed that
        // follows.
        self->dispose();
    };
    ad->handlers.activityDestroyed = [this, mine] {
        // After a normal close there is nothing to report; only an activity that ends with
        // didClose still false is logged.
        if (!mine() || didClose)
            return;
        log().info("Interstitial activity destroyed without being closed first.");
        log().info("Game should resume.");
    };
    ad->load();
}

void InterstitialAdScene::ShowInterstitial()
{
    if (!isLoaded || !interstitialAd) {
        status("Ad not loaded. Click load to request an ad.");
        return;
    }
    if (Web::w)
        Web::w->impressionStore();
    interstitialAd->show();
    isLoaded = false;
    status("");
}
