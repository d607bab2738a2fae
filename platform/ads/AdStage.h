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

// When a full-screen ad may go up, as a publisher paces them.
enum class AdPace {
    // An ad nobody asked for (an interstitial): it waits for a break between
    // screens, past the quiet start and the gap after the last ad.
    BetweenScreens,
    // The video after a result: it waits until the result has been readable,
    // then goes up if the quiet start and the gap allow, or not at all.
    AfterResult,
    // The player asked for it (a video that pays): it goes up at once.
    PlayerAsked,
};

// The publisher's pacing of every full-screen ad, whichever SDK shows it.
struct AdPacing {
    // No ad nobody asked for in a first run's first seconds...
    double firstRunQuietSeconds = 180;
    // ...nor in a later run's.
    double startQuietSeconds = 30;
    // From the end of one full-screen ad to the start of the next.
    double minSecondsBetweenAds = 45;
    // How long a result stays readable before its video comes over it.
    double resultReadableSeconds = 2;

    // No pacing at all: every ad as soon as the screen is free.
    static AdPacing none() { return AdPacing { 0, 0, 0, 0 }; }
};

// Who made the ad and where a tap on it leads: all the player sees of it.
struct Advertiser {
    std::string name;
    std::string callToAction;
    std::string address;
};

// A full-screen ad as one of the simulated SDKs puts it up. The callbacks are
// the SDK's own; it turns them into the callbacks the app subscribed to.
struct FullScreenAd {
    std::string network;   // the SDK that shows it, named on the card
    std::string placement; // the placement or tag it was asked for
    AdFormat format = AdFormat::Interstitial;
    AdPace pace = AdPace::BetweenScreens;
    Advertiser advertiser;
    double seconds = 5;    // the countdown before it can be closed
    std::function<void()> onShown;
    std::function<void()> onRefused; // never went up: the pacing turned it down
    std::function<void()> onClicked;
    std::function<void()> onCompleted; // the countdown ran out
    std::function<void()> onClosed;
    std::function<void()> onDestroyed; // taken down without a close
};

struct BannerAd {
    std::string network;
    std::string placement;
    Advertiser advertiser;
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
//
// The stage paces the full-screen ads (see AdPace): the clock's time at
// construction is the start of the run.
class AdStage {
public:
    using Id = std::uint64_t;

    explicit AdStage(const engine::Clock& clock, AdPacing pacing = AdPacing::none(), bool firstRun = true);
    AdStage(const AdStage&) = delete;
    AdStage& operator=(const AdStage&) = delete;

    // Queues the ad; it goes up at a pump once its pace allows it and
    // nothing is before it.
    Id present(FullScreenAd ad);

    // Whether an ad nobody asked for could go up at that time, as things
    // stand: past the quiet start, the gap after the last ad, nothing on
    // screen or on its way.
    bool mayShowUnasked(double at) const;
    double now() const;
    const AdPacing& pacing() const { return pacing_; }
    void setPacing(AdPacing pacing) { pacing_ = pacing; }

    // The app says when one of its activities (its play or its result) is on
    // screen: interstitials wait for the break after it. Asked at each pump.
    void setActivityOnScreen(std::function<bool()> onScreen) { activityOnScreen_ = std::move(onScreen); }
    bool activityOnScreen() const { return activityOnScreen_ && activityOnScreen_(); }
    // The app says while a result it has shown is not yet drawn for the
    // player to read (a wheel still turning to its prize, a card fading in):
    // the video after it counts its readable time from when it is. Asked at
    // each pump.
    void setResultComing(std::function<bool()> coming) { resultComing_ = std::move(coming); }
    // Something of the system's is up (a permission prompt): no ad goes up
    // over it.
    void setHeldBy(std::function<bool()> held) { heldBy_ = std::move(held); }

    // Opens an advertiser's address (the device's browser); a click on an
    // ad with an address calls it.
    void setOpener(std::function<void(const std::string& address)> opener) { opener_ = std::move(opener); }
    // Takes the ad down, or out of the queue, without any callback.
    void withdraw(Id id);

    struct View {
        Id id = 0;
        std::string network;
        std::string placement;
        AdFormat format = AdFormat::Interstitial;
        Advertiser advertiser;
        double secondsLeft = 0; // of the countdown
        bool closable = false;
    };
    // The ad on screen, if any.
    std::optional<View> current() const;
    std::size_t waiting() const { return queue_.size(); }

    // The player's hands: a click on the ad (it opens the advertiser's
    // page), the close button (only once the countdown has run out), and the
    // system taking the ad's screen away.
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
        Advertiser advertiser;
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
        double askedAt = 0;
        double shownAt = 0;
        bool completed = false;
    };
    struct Banner {
        Id id = 0;
        BannerAd ad;
    };
    void finishCurrent();
    void putUpNext();
    bool quietOrTooSoon(double at) const;
    void openAdvertiser(const Advertiser& advertiser) const;

    const engine::Clock& clock_;
    AdPacing pacing_;
    double startedAt_ = 0;
    bool firstRun_ = true;
    std::optional<double> lastAdEnded_;
    std::function<bool()> activityOnScreen_;
    std::function<bool()> resultComing_;
    std::optional<double> resultReadableFrom_; // the last pump at which a result was still coming
    std::function<bool()> heldBy_;
    std::function<void(const std::string&)> opener_;
    std::optional<Entry> current_;
    std::vector<Entry> queue_;
    std::vector<Banner> banners_;
    Id nextId_ = 1;
    bool closesItself_ = false;
};

} // namespace platform::ads
