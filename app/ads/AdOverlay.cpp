#include "app/ads/AdOverlay.h"

#include "engine/Canvas.h"
#include "engine/Commands.h"
#include "engine/GameObject.h"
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
    if (screen)
        screen->setActive(current.has_value());
    if (current) {
        if (network)
            network->text = current->network;
        if (placement)
            placement->text = "\"" + current->placement + "\"";
        if (countdown) {
            countdown->text = current->closable
                ? std::string("You can close the ad now")
                : "Closes in " + std::to_string(static_cast<int>(std::ceil(current->secondsLeft))) + " s";
        }
        if (closeButton)
            closeButton->setActive(current->closable);
    }

    const auto banners = ads ? ads->banners() : std::vector<platform::ads::AdStage::BannerView> {};
    bannerId_.reset();
    if (banner)
        banner->setActive(!banners.empty());
    if (!banners.empty()) {
        const auto& shown = banners.back();
        bannerId_ = shown.id;
        if (bannerText)
            bannerText->text = "Ad  " + shown.network + " \"" + shown.placement + "\"";
        if (banner) {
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

namespace {

GameObject& child(GameObject& parent, const std::string& name, float x, float y, float width, float height)
{
    GameObject& object = parent.createChild(name);
    object.layout.position = { x, y };
    object.layout.size = { width, height };
    return object;
}

engine::Label& text(GameObject& parent, const std::string& name, float y, float size, Color color, bool bold = false)
{
    auto& label = child(parent, name, 0, y, 820, size * 1.6f).addComponent<engine::Label>();
    label.fontSize = size;
    label.color = color;
    label.bold = bold;
    return label;
}

} // namespace

AdOverlay& buildAdOverlay(engine::Scene& scene)
{
    constexpr Color kDim = Color::rgb(0, 0, 0, 235);
    constexpr Color kCard = Color::rgb(250, 250, 250);
    constexpr Color kInk = Color::rgb(30, 30, 40);
    constexpr Color kGrey = Color::rgb(110, 110, 120);

    GameObject& root = scene.createObject("AdOverlay");
    root.layout.size = { engine::Canvas::kWidth, engine::Canvas::kHeight };
    auto& overlay = root.addComponent<AdOverlay>();

    GameObject& screen = child(root, "AdScreen", 0, 0, engine::Canvas::kWidth, engine::Canvas::kHeight);
    screen.addComponent<engine::Panel>().color = kDim;
    overlay.screen = &screen;
    GameObject& card = child(screen, "AdCard", 0, 60, 900, 1200);
    card.addComponent<engine::Panel>().color = kCard;
    // The card is the ad: a tap on it is a click on the ad.
    card.addComponent<engine::Button>().addListener([&overlay] { overlay.Click(); });
    text(card, "AdBadge", 440, 120, kInk, true).text = "Ad";
    overlay.network = &text(card, "AdNetwork", 220, 48, kGrey);
    overlay.placement = &text(card, "AdPlacement", 120, 56, kInk, true);
    text(card, "AdNote", -40, 40, kGrey).text = "Tap the ad to visit the advertiser";
    overlay.countdown = &text(card, "AdCountdown", -420, 48, kInk);

    GameObject& close = child(screen, "AdCloseButton", 380, 760, 160, 110);
    close.addComponent<engine::Panel>().color = kCard;
    close.addComponent<engine::Button>().addListener([&overlay] { overlay.Close(); });
    text(close, "AdCloseText", 0, 60, kInk, true).text = "X";
    overlay.closeButton = &close;
    screen.setActive(false);

    GameObject& banner = child(root, "AdBanner", 0, -engine::Canvas::kHeight / 2 + 50, engine::Canvas::kWidth, 100);
    banner.addComponent<engine::Panel>().color = kCard;
    banner.addComponent<engine::Button>().addListener([&overlay] { overlay.ClickBanner(); });
    overlay.bannerText = &text(banner, "AdBannerText", 0, 40, kInk);
    overlay.banner = &banner;
    banner.setActive(false);

    scene.commands().addOperation("Ads", "Close", [&overlay] { overlay.Close(); });
    scene.commands().addOperation("Ads", "Click", [&overlay] { overlay.Click(); });
    scene.commands().addOperation("Ads", "ClickBanner", [&overlay] { overlay.ClickBanner(); });
    return overlay;
}
