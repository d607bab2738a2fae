/*
 * Mirrors the ad stage on screen and passes taps back to it. update reads the stage's current ad
 * and banners and shows, hides and fills the widgets; Close, Click and ClickBanner forward to the
 * stage, whether they come from a button or a scene command. buildAdOverlay creates the widgets
 * and hands their pointers to the component, which skips those that are null.
 */
#include "app/ads/AdOverlay.h"

#include "app/scene/SceneKit.h"

#include "engine/Canvas.h"
#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "platform/ads/AdStage.h"

#include <cmath>

using engine::Color;
using engine::GameObject;

// Looked up afresh at each call; callers take null to mean no ad to show and nothing to click.
platform::ads::AdStage* AdOverlay::stage() const
{
    return scene().service<platform::ads::AdStage>();
}

void AdOverlay::update()
{
    platform::ads::AdStage* ads = stage();
    const auto current = ads ? ads->current() : std::nullopt;
    if (screen)
        screen->setActive(current.has_value());
    if (current) {
        if (network)
            network->text = current->network;
        if (placement)
            placement->text = "\"" + current->placement + "\"";
        // Rounded up, so 4.2 seconds left reads "Closes in 5 s".
        if (countdown) {
            countdown->text = current->closable
                ? std::string("You can close the ad now")
                : "Closes in " + std::to_string(static_cast<int>(std::ceil(current->secondsLeft))) + " s";
        }
        if (closeButton)
            closeButton->setActive(current->closable);
    }

    const auto banners = ads ? ads->banners() : std::vector<platform::ads::AdStage::BannerView> {};
    // Forgotten first, so that ClickBanner does nothing once the stage has no banners.
    bannerId_.reset();
    if (banner)
        banner->setActive(!banners.empty());
    if (!banners.empty()) {
        // Only the last banner in the list is drawn, and its id is kept so that a tap goes to that
        // one.
        const auto& shown = banners.back();
        bannerId_ = shown.id;
        if (bannerText)
            bannerText->text = "Ad  " + shown.network + " \"" + shown.placement + "\"";
        if (banner) {
            // Positions are centres measured from the middle of the canvas, upwards positive. A
            // 50-high banner is drawn 100 high; with a top offset of 200 its centre lies 200 + 50
            // = 250 below the canvas top.
            const float height = std::max(shown.height * 2, 100.0f);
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

    // The component sits on the root and update toggles only objects below it, so hiding the ad
    // screen does not switch off the object that must show it again.
    GameObject& root = scene.createObject("AdOverlay");
    root.layout.size = { kWhole.width, kWhole.height };
    auto& overlay = root.addComponent<AdOverlay>();

    // The screen an ad takes: everything under it is dimmed and out of reach.
    GameObject& screen = kit::panel(root, "AdScreen", style::kDim, kWhole, false);
    overlay.screen = &screen;
    GameObject& card = kit::card(screen, "AdCard", { 0, 40, 900, 1200 });
    // The card is the ad: a tap on it is a click on the ad.
    card.addComponent<engine::Button>().addListener([&overlay] { overlay.Click(); });
    kit::label(card, "AdBadge", "Ad", { 0, 440, 800, 180 }, 140, style::kDarkText).bold = true;
    overlay.network = &kit::label(card, "AdNetwork", "", { 0, 220, 800, 80 }, style::kCaptionSize, style::kMutedText);
    overlay.network->color = style::kNavyLight;
    overlay.placement = &kit::label(card, "AdPlacement", "", { 0, 120, 820, 90 }, style::kHeadingSize, style::kDarkText);
    overlay.placement->bold = true;
    kit::label(card, "AdNote", "Tap the ad to visit the advertiser", { 0, -60, 820, 70 }, style::kCaptionSize,
        style::kDarkText);
    overlay.countdown = &kit::label(card, "AdCountdown", "", { 0, -440, 820, 80 }, style::kBodySize, style::kDarkText);
    // Kept clear of the card, where a tap counts as a click on the ad: the card's top edge is at
    // 40 + 600 = 640, this button's lower edge at 760 - 55 = 705.
    overlay.closeButton
        = &kit::button(screen, "AdCloseButton", "Close", { 330, 760, 260, 110 }, [&overlay] { overlay.Close(); },
            kit::ButtonKind::Secondary)
               .gameObject();

    GameObject& banner = kit::card(root, "AdBanner", { 0, -engine::Canvas::kHeight / 2 + 50, engine::Canvas::kWidth, 100 },
        false);
    banner.addComponent<engine::Button>().addListener([&overlay] { overlay.ClickBanner(); });
    overlay.bannerText = &kit::label(banner, "AdBannerText", "", { 0, 0, 1000, 90 }, style::kCaptionSize, style::kDarkText);
    overlay.banner = &banner;

    scene.commands().addOperation("Ads", "Close", [&overlay] { overlay.Close(); });
    scene.commands().addOperation("Ads", "Click", [&overlay] { overlay.Click(); });
    scene.commands().addOperation("Ads", "ClickBanner", [&overlay] { overlay.ClickBanner(); });
    return overlay;
}
