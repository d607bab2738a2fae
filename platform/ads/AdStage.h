#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Clock;
}

namespace platform::ads {

enum class AdFormat { Interstitial, RewardedVideo };

// A full-screen ad as one of the simulated SDKs puts it up. The callbacks are
// the SDK's own; it turns them into the callbacks the app subscribed to.
struct FullScreenAd {
    std::string network;   // the SDK that shows it, named on the card
    std::string placement; // the placement or tag it was asked for
    AdFormat format = AdFormat::Interstitial;
    double seconds = 5;    // the countdown before it can be closed
    std::function<void()> onShown;
    std::function<void()> onClicked;
    std::function<void()> onCompleted; // the countdown ran out
    std::function<void()> onClosed;
    std::function<void()> onDestroyed; // taken down without a close
};

struct BannerAd {
    std::string network;
    std::string placement;
    float height = 50;
    // Its top left corner from the top left of the screen, in canvas units;
    // none: across the bottom of the screen.
    std::optional<std::pair<float, float>> at;
    std::function<void()> onClicked;
};

// What the simulated ads have on screen: one full-screen ad at a time (later
// ones wait their turn, as the SDKs of a phone share one screen), and any
// number of banners. A window draws it over the scene and feeds it the
// player's clicks; with no window it closes each ad itself once its countdown
// has run out. Everything happens on the main thread.
class AdStage {
public:
    using Id = std::uint64_t;

    explicit AdStage(const engine::Clock& clock) : clock_(clock) { }
    AdStage(const AdStage&) = delete;
    AdStage& operator=(const AdStage&) = delete;

    // Queues the ad; it goes up at the next pump once nothing is before it.
    Id present(FullScreenAd ad);
    // Takes the ad down, or out of the queue, without any callback.
    void withdraw(Id id);

    struct View {
        Id id = 0;
        std::string network;
        std::string placement;
        AdFormat format = AdFormat::Interstitial;
        double secondsLeft = 0; // of the countdown
        bool closable = false;
    };
    // The ad on screen, if any.
    std::optional<View> current() const;
    std::size_t waiting() const { return queue_.size(); }

    // The player's hands: a click on the ad, the close button (only once the
    // countdown has run out), and the system taking the ad's screen away.
    void click();
    bool close();
    void destroyCurrent();

    // With no window nobody closes an ad: it closes itself when its
    // countdown has run out.
    void setClosesItself(bool closesItself) { closesItself_ = closesItself; }

    Id showBanner(BannerAd banner);
    void moveBanner(Id id, std::optional<std::pair<float, float>> at);
    void hideBanner(Id id);
    struct BannerView {
        Id id = 0;
        std::string network;
        std::string placement;
        float height = 50;
        std::optional<std::pair<float, float>> at;
    };
    std::vector<BannerView> banners() const;
    void clickBanner(Id id);

    // Puts the next ad up and runs out countdowns; called once per frame.
    void pump();

private:
    struct Entry {
        Id id = 0;
        FullScreenAd ad;
        double shownAt = 0;
        bool completed = false;
    };
    struct Banner {
        Id id = 0;
        BannerAd ad;
    };
    double now() const;
    void finishCurrent();

    const engine::Clock& clock_;
    std::optional<Entry> current_;
    std::vector<Entry> queue_;
    std::vector<Banner> banners_;
    Id nextId_ = 1;
    bool closesItself_ = false;
};

} // namespace platform::ads
