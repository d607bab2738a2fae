/*
 * Mirrors the ad stage in a handful of widgets. buildAdOverlay creates them once and fills in the
 * component's pointers; from then on each update copies the stage's current ad and last banner
 * into them. Taps and script commands go the other way, through Close, Click and ClickBanner to
 * the stage, and their outcome is seen at the next update. The component itself remembers nothing
 * but ids: one for banner clicks and two that keep the log from repeating.
 */
#include "app/ads/AdOverlay.h"

#include "app/scene/SceneKit.h"

#include "engine/Canvas.h"
#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "platform/ads/AdStage.h"

#include <cmath>

using engine::Color;
using engine::GameObject;

platform::ads::AdStage* AdOverlay::stage() const
{
    return scene().service<platform::ads::AdStage>();
}

void AdOverlay::update()
{
    platform::ads::AdStage* ads = stage();
    const auto current = ads ? ads->current() : std::nullopt;
    // Without a stage there is no current ad either, so the screen is hidden in that case too.
    if (screen)
        screen->setActive(current.has_value());
    if (current) {
        // The ad is read afresh at every update, so the id limits the log to one entry per ad. It
        // is not reset when the ad goes.
        if (shownId_ != current->id) {
            shownId_ = current->id;
            log().info("Ad on screen: " + current->network + " \"" + current->placement + "\"");
        }
        if (advertiser)
            advertiser->text = current->advertiser.name;
        if (callToAction)
            callToAction->text = current->advertiser.callToAction;
        if (countdown) {
            // Countdown and close button share the same corner and must not show together: both
            // follow closable, one of them inverted.
            countdown->gameObject().setActive(!current->closable);
            // Rounded up, so 4.2 seconds left reads 5 and the text stays at 1 until the time has
            // fully run out.
            countdown->text = std::to_string(static_cast<int>(std::ceil(current->secondsLeft)));
        }
        if (closeButton)
            closeButton->setActive(current->closable);
    }

    const auto banners = ads ? ads->banners() : std::vector<platform::ads::AdStage::BannerView> {};
    // Cleared at each update and set again below if a banner is up, so a click after the banner
    // has gone finds no id and does nothing.
    bannerId_.reset();
    if (banner)
        banner->setActive(!banners.empty());
    if (!banners.empty()) {
        // With several banners up, the last in the list is the one drawn, and the click id follows
        // it.
        const auto& shown = banners.back();
        bannerId_ = shown.id;
        if (loggedBannerId_ != shown.id) {
            loggedBannerId_ = shown.id;
            log().info("Banner on screen: " + shown.network + " \"" + shown.placement + "\"");
        }
        if (bannerText)
            bannerText->text = "Ad   " + shown.advertiser.name + "  -  " + shown.advertiser.callToAction;
        if (banner) {
            const float height = AdOverlay::kBannerStripHeight;
            // Positions are centres measured from the middle of the canvas, y upwards, while
            // at->second counts down from the top edge. With the height of 100, a value of 0 puts
            // the centre 50 below the top and 200 puts it 250 below.
            banner->layout.size = { engine::Canvas::kWidth, height };
            // Across the screen; a banner placed by its top edge keeps it.
            if (shown.at)
                banner->layout.position = { 0, engine::Canvas::kHeight / 2 - shown.at->second - height / 2 };
            else
                banner->layout.position = { 0, -engine::Canvas::kHeight / 2 + height / 2 };
        }
    }
}

void AdOverlay::Close()
{
    if (auto* ads = stage())
        ads->close();
}

void AdOverlay::Click()
{
    if (auto* ads = stage())
        ads->click();
}

void AdOverlay::ClickBanner()
{
    if (auto* ads = stage(); ads && bannerId_)
        ads->clickBanner(*bannerId_);
}

AdOverlay& buildAdOverlay(engine::Scene& scene)
{
    constexpr kit::Box kWhole { 0, 0, engine::Canvas::kWidth, engine::Canvas::kHeight };

    GameObject& root = scene.createObject("AdOverlay");
    root.layout.size = { kWhole.width, kWhole.height };
    // The component sits on the root, and update switches the root's children on and off, not the
    // root itself.
    auto& overlay = root.addComponent<AdOverlay>();

    // The screen an ad takes: everything under it is dimmed and out of reach.
    GameObject& screen = kit::panel(root, "AdScreen", style::kDim, kWhole, false);
    overlay.screen = &screen;
    GameObject& card = kit::card(screen, "AdCard", { 0, 40, 900, 1200 });
    // The card is the ad: a tap on it is a click on the ad.
    card.addComponent<engine::Button>().addListener([&overlay] { overlay.Click(); });
    GameObject& badge = kit::panel(card, "AdBadge", style::kGold, { -350, 520, 120, 70 });
    kit::label(badge, "AdBadgeText", "Ad", { 0, 0, 120, 70 }, style::kCaptionSize, style::kDarkText).bold = true;
    kit::panel(card, "AdPicture", style::kNavyLight, { 0, 180, 760, 500 });
    overlay.advertiser = &kit::label(card, "AdAdvertiser", "", { 0, -170, 820, 110 }, style::kTitleSize, style::kDarkText);
    overlay.advertiser->bold = true;
    GameObject& action = kit::panel(card, "AdCallToAction", style::kGold, { 0, -400, 600, 140 });
    overlay.callToAction = &kit::label(action, "AdCallToActionText", "", { 0, 0, 580, 120 }, style::kButtonTextSize,
        style::kDarkText);
    overlay.callToAction->bold = true;
    overlay.countdown = &kit::label(screen, "AdCountdown", "", { 400, 760, 120, 110 }, style::kBodySize, style::kText);
    overlay.closeButton
        = &kit::button(screen, "AdCloseButton", "Close", { 330, 760, 260, 110 }, [&overlay] { overlay.Close(); },
            kit::ButtonKind::Secondary)
               .gameObject();

    // A child of the root and not of the ad screen, so a banner can show while no full-screen ad
    // does. The bottom position is a starting value that update sets again.
    GameObject& banner = kit::card(root, "AdBanner",
        { 0, -engine::Canvas::kHeight / 2 + AdOverlay::kBannerStripHeight / 2, engine::Canvas::kWidth,
            AdOverlay::kBannerStripHeight },
        false);
    banner.addComponent<engine::Button>().addListener([&overlay] { overlay.ClickBanner(); });
    overlay.bannerText = &kit::label(banner, "AdBannerText", "", { 0, 0, 1000, 90 }, style::kCaptionSize, style::kDarkText);
    overlay.banner = &banner;

    // Scripts take the same paths as the buttons, null tests included. The lambdas hold a
    // reference, so the overlay must outlive these commands.
    scene.commands().addOperation("Ads", "Close", [&overlay] { overlay.Close(); });
    scene.commands().addOperation("Ads", "Click", [&overlay] { overlay.Click(); });
    scene.commands().addOperation("Ads", "ClickBanner", [&overlay] { overlay.ClickBanner(); });
    return overlay;
}
