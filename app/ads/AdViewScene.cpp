/*
 * Loads one banner at a time and shows it at the bottom. LoadBanner drops the previous view,
 * creates a new one, sets its handlers and only then calls load; the loaded handler places the
 * banner again and reports in the status label.
 */
#include "app/ads/AdViewScene.h"

#include "app/config/AppConfig.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"

using platform::ads::AdPosition;

void AdViewScene::awake()
{
    if (auto* network = scene().service<platform::ads::AdNetwork>())
        network->initialize();
    a = this;
}

void AdViewScene::onDestroy()
{
    if (adView)
        adView->dispose();
    log().info("AdViewTest was destroyed!");
    // Another instance may have taken over a in its awake; that one must stay registered.
    if (a == this)
        a = nullptr;
}

void AdViewScene::status(const std::string& text)
{
    if (statusLabel)
        statusLabel->text = text;
}

void AdViewScene::showAt(AdPosition position)
{
    if (!adView)
        return;
    adView->show(position);
    currentAdViewPosition = position;
}

void AdViewScene::LoadBanner()
{
    if (adView) {
        adView->dispose();
        adView.reset();
    }
    status("Loading Banner...");
    auto* network = scene().service<platform::ads::AdNetwork>();
    if (!network) {
        log().info("AdViewScene: no ad network on this platform");
        return;
    }
    const AppConfig* config = appConfig(scene());
    auto view = network->createAdView(config ? config->adBannerPlacementId : std::string(), kBannerHeight);
    adView = view;
    view->registerWith(gameObject().name());
    showAt(AdPosition::bottom());

    platform::ads::AdView* self = view.get();
    // A handler of a view that LoadBanner has since replaced finds another address in adView and
    // does nothing. The handlers hold a raw pointer, since a shared_ptr kept inside the view's own
    // handlers would keep the view alive.
    auto mine = [this, self] { return adView.get() == self; };
    view->handlers.loaded = [this, self, mine] {
        if (!mine())
            return;
        // The second call decides: currentAdViewPosition ends as bottom.
        showAt(AdPosition::custom(0, 100));
        showAt(AdPosition::bottom());
        status(std::string("Banner loaded and is ") + (self->isValid() ? "valid" : "invalid") + ".");
    };
    view->handlers.failedToLoad = [this, mine](const std::string& error) {
        if (mine())
            log().info("Banner failed to load with error: " + error);
    };
    view->handlers.impression = [this, mine] {
        if (mine())
            log().info("Banner logged impression.");
    };
    view->handlers.clicked = [this, mine] {
        if (mine())
            log().info("Banner clicked.");
    };
    view->load();
}
