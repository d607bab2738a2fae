/*
 * Simulates a mediation SDK, a video-ad service and an ad network on one clock, one random
 * generator and one AdStage. A load starts a timer in Core; when it fires, random draws choose
 * between fill, no fill and failure, and the SDK updates its state and tells the app through
 * handlers or listeners. Showing an ad hands the stage a FullScreenAd or BannerAd whose callbacks
 * lead back to the SDK that made it. Time passes only through pump, which fires timers, announces
 * waiting interstitials and then pumps the stage. App code may call back from inside a handler, so
 * state is set before handlers run.
 */
#include "platform/ads/SimulatedAds.h"

#include "engine/Clock.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <limits>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::ads {

namespace {

constexpr const char* kMediationName = "Ad mediation";
constexpr const char* kVideoName = "Video ads";
constexpr const char* kNetworkName = "Ad network";

// The simulated advertisers: made up, their pages on the reserved .example
// domain.
const std::array<Advertiser, 6> kAdvertisers { {
    { "Brightleaf Tea", "Shop now", "https://brightleaf-tea.example/" },
    { "Northwind Bikes", "See the range", "https://northwind-bikes.example/" },
    { "Pebble Puzzle", "Play free", "https://pebble-puzzle.example/" },
    { "Cedar Bank", "Open an account", "https://cedar-bank.example/" },
    { "Lumen Lamps", "Learn more", "https://lumen-lamps.example/" },
    { "Harbor Travel", "Book a trip", "https://harbor-travel.example/" },
} };

// Whether the data folder has had a run before; marks it as having had one.
// Written whole under a temporary name, then renamed: never half a file.
bool markRun(const std::filesystem::path& stateFile)
{
    // True means this run counts as a first one. That is also the answer when there is no path to
    // keep a marker at, or when the marker cannot be opened or written.
    if (stateFile.empty())
        return true;
    std::error_code error;
    // The overload with an error code does not throw; if the check itself fails, the code goes on
    // and tries to write the marker.
    if (std::filesystem::exists(stateFile, error))
        return false;
    const std::filesystem::path temporary = stateFile.string() + ".tmp";
    // The temporary file lies beside the marker, so the rename stays within one folder. O_TRUNC
    // overwrites what an interrupted run may have left there.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    constexpr char kText[] = "first run over\n";
    // The text is 15 bytes without its terminating null; a shorter write counts as a failure. The
    // fsync comes before the rename so that the final name is not given to content that has yet to
    // reach the disk.
    const bool written = ::write(fd, kText, sizeof kText - 1) == static_cast<ssize_t>(sizeof kText - 1) && ::fsync(fd) == 0;
    ::close(fd);
    // Without a marker in place, the next run finds none and counts as a first run again.
    if (written)
        std::filesystem::rename(temporary, stateFile, error);
    else
        std::filesystem::remove(temporary, error);
    return true;
}

// Runs a copy of the handler, so that a handler which unsubscribes itself or replaces the stored
// function does not destroy the one being executed. An empty handler is skipped.
template <class Fn, class... Args>
void callCopy(const Fn& fn, Args&&... args)
{
    if (!fn)
        return;
    auto copy = fn;
    copy(std::forward<Args>(args)...);
}

} // namespace

// Timers on the scene's clock, the random draws and the settings.
class SimulatedAds::Core {
public:
    using TimerId = std::uint64_t;
    // Filled gives an ad that can be shown. NoFill and Failed both give none, but the SDKs report
    // them differently.
    enum class LoadOutcome { Filled, NoFill, Failed };

    Core(const engine::Clock& clock, AdStage& stage, SimulatedAdSettings settings, std::uint64_t seed)
        : clock_(clock), stage(stage), settings(std::move(settings)), random_(seed)
    {
    }

    double now() const { return clock_.time(); }

    // A negative delay counts as zero. Even a zero delay does not run the function inside this
    // call: it waits for a pump, so a caller can return before the app hears the outcome.
    TimerId after(double seconds, std::function<void()> fn)
    {
        const TimerId id = nextTimer_++;
        timers_.push_back(Timer { id, now() + std::max(0.0, seconds), std::move(fn) });
        return id;
    }
    void cancel(TimerId id)
    {
        std::erase_if(timers_, [id](const Timer& timer) { return timer.id == id; });
    }

    // Fires the timers that were due when it was called, earliest first;
    // timers they start wait for the next pump.
    void pump()
    {
        const double time = now();
        // Collected before anything fires, which is what keeps a zero-delay timer started by
        // another timer out of this pump. Sorting the pairs orders timers by time and, at equal
        // times, by id, so those started first fire first.
        std::vector<std::pair<double, TimerId>> due;
        for (const Timer& timer : timers_) {
            if (timer.at <= time)
                due.emplace_back(timer.at, timer.id);
        }
        std::sort(due.begin(), due.end());
        for (const auto& [at, id] : due) {
            // Looked up again by id, because the timers fired before it may have cancelled it or
            // moved the entries of timers_.
            auto found = std::find_if(timers_.begin(), timers_.end(), [id = id](const Timer& t) { return t.id == id; });
            if (found == timers_.end())
                continue;
            // The function is moved out and its entry erased before the call, since the call may
            // add timers and make the vector reallocate.
            std::function<void()> fn = std::move(found->fn);
            timers_.erase(found);
            fn();
        }
    }

    // True with that probability; no draw at 0 or 1, so tests that choose
    // those are exact.
    bool draw(double probability)
    {
        if (probability <= 0)
            return false;
        if (probability >= 1)
            return true;
        return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < probability;
    }
    // Failure is drawn first and fill only when it did not fail. With a failureRate of 0.2 and a
    // fillRate of 0.5, 20 percent of loads fail, 40 percent (0.8 x 0.5) find no fill and 40
    // percent are filled.
    LoadOutcome loadOutcome()
    {
        if (draw(settings.failureRate))
            return LoadOutcome::Failed;
        if (!draw(settings.fillRate))
            return LoadOutcome::NoFill;
        return LoadOutcome::Filled;
    }
    double loadDelay() const { return settings.loadDelaySeconds; }

    // Fills in what full-screen ads of the three SDKs have in common; the caller adds its
    // callbacks before presenting the ad. The countdown is read from the settings here, so a later
    // change to them does not touch an ad already built.
    FullScreenAd fullScreen(const char* network, std::string placement, AdFormat format, AdPace pace)
    {
        FullScreenAd ad;
        ad.network = network;
        ad.placement = std::move(placement);
        ad.format = format;
        ad.pace = pace;
        ad.advertiser = nextAdvertiser();
        ad.seconds = settings.adSeconds;
        return ad;
    }
    // In turn, so that the random draws stay those of the rates.
    const Advertiser& nextAdvertiser() { return kAdvertisers[advertiserTurn_++ % kAdvertisers.size()]; }

private:
    struct Timer {
        TimerId id = 0;
        double at = 0;
        std::function<void()> fn;
    };
    const engine::Clock& clock_;

public:
    AdStage& stage;
    SimulatedAdSettings settings;

private:
    std::mt19937_64 random_;
    std::vector<Timer> timers_;
    TimerId nextTimer_ = 1;
    // Shared by full-screen ads and banners. With six advertisers, turns 0 to 5 go through the
    // table and turn 6 begins it again.
    std::size_t advertiserTurn_ = 0;
};

// ------------------------------------------------------------ ad mediation

class SimulatedAds::Mediation final : public MediationSdk {
public:
    explicit Mediation(Core& core) : core_(core) { }

    // Only the first call has an effect. The configuration arrives after one load delay; if it
    // fails, configured_ stays false and, as initialize does not run twice, later loads are
    // ignored.
    void initialize() override
    {
        if (initialized_)
            return;
        initialized_ = true;
        core_.after(core_.loadDelay(), [this] {
            if (core_.draw(core_.settings.failureRate)) {
                dispatch(configFailed_, std::string("the mediation configuration could not be loaded"));
                return;
            }
            configured_ = true;
            dispatch(configLoaded_);
        });
    }

    Subscription onConfigurationLoaded(std::function<void()> handler) override
    {
        return add(configLoaded_, std::move(handler));
    }
    Subscription onConfigurationFailedToLoad(std::function<void(const std::string&)> handler) override
    {
        return add(configFailed_, std::move(handler));
    }
    Subscription onAdAvailable(std::function<void(const MediationAdEvent&)> handler) override
    {
        return add(available_, std::move(handler));
    }
    Subscription onAdClosed(std::function<void(const MediationAdEvent&)> handler) override
    {
        return add(closed_, std::move(handler));
    }
    void unsubscribe(Subscription subscription) override
    {
        // Ids come from one counter for the four maps, so an id is in at most one of them and the
        // other erasures do nothing.
        configLoaded_.erase(subscription);
        configFailed_.erase(subscription);
        available_.erase(subscription);
        closed_.erase(subscription);
    }

    void loadInterstitial(const std::string& tag) override { load(MediationAdType::Interstitial, tag); }
    bool isInterstitialReady(const std::string& tag) override
    {
        // Being loaded is not enough: the answer can go back to false while an activity is on
        // screen or the pacing forbids an ad, and the loaded ad is kept meanwhile.
        return state(MediationAdType::Interstitial, tag) == State::Ready && breakNow();
    }
    void showInterstitial(const std::string& tag) override
    {
        // Checked again here, so a call at a wrong moment is dropped without an event and the ad
        // stays ready.
        if (!isInterstitialReady(tag))
            return;
        showFullScreen(MediationAdType::Interstitial, tag, AdFormat::Interstitial, AdPace::BetweenScreens);
    }

    void loadRewardedVideo(const std::string& tag) override { load(MediationAdType::RewardedVideo, tag); }
    bool isRewardedVideoReady(const std::string& tag) override
    {
        return state(MediationAdType::RewardedVideo, tag) == State::Ready;
    }
    void showRewardedVideo(const std::string& tag) override
    {
        if (!isRewardedVideoReady(tag))
            return;
        // Shown on demand, for a button the player pressed.
        showFullScreen(MediationAdType::RewardedVideo, tag, AdFormat::RewardedVideo, AdPace::PlayerAsked);
    }

    void requestBanner(const std::string& tag, BannerSize) override { load(MediationAdType::Banner, tag); }
    bool isBannerReady(const std::string& tag) override { return state(MediationAdType::Banner, tag) == State::Ready; }
    void showBanner(const std::string& tag, BannerPosition position) override
    {
        if (!isBannerReady(tag))
            return;
        // A tag has at most one banner on the stage. A new entry starts at 0, which is no banner's
        // id because the stage counts from 1, so a nonzero value means an older banner has to go
        // first.
        auto& onStage = banners_[tag];
        if (onStage)
            core_.stage.hideBanner(onStage);
        BannerAd banner;
        banner.network = kMediationName;
        banner.placement = tag;
        banner.advertiser = core_.nextAdvertiser();
        // A bottom banner keeps at empty, which the stage takes as across the bottom of the
        // screen.
        if (position == BannerPosition::Top)
            banner.at = std::make_pair(0.0f, 0.0f);
        onStage = core_.stage.showBanner(std::move(banner));
    }

private:
    enum class State { Idle, Loading, Ready, Showing };
    using Key = std::pair<MediationAdType, std::string>;

    template <class Map, class Handler>
    Subscription add(Map& map, Handler handler)
    {
        const Subscription id = nextSubscription_++;
        map.emplace(id, std::move(handler));
        return id;
    }
    // Each handler that is still subscribed when its turn comes.
    template <class Map, class... Args>
    void dispatch(const Map& map, const Args&... args)
    {
        // The ids are taken first because a handler may subscribe or unsubscribe and so change the
        // map. They come out in order of subscription, and a handler added during the dispatch
        // waits for the next event.
        std::vector<Subscription> ids;
        for (const auto& entry : map)
            ids.push_back(entry.first);
        for (Subscription id : ids) {
            auto found = map.find(id);
            if (found != map.end())
                callCopy(found->second, args...);
        }
    }

    State state(MediationAdType type, const std::string& tag) const
    {
        // A tag that was never loaded has no entry and counts as Idle. The type is part of the
        // key, so an interstitial and a video may share a tag without sharing a state.
        auto found = states_.find(Key { type, tag });
        return found == states_.end() ? State::Idle : found->second;
    }

    // A break between the app's screens, with the pacing's leave.
    bool breakNow() const { return !core_.stage.activityOnScreen() && core_.stage.mayShowUnasked(core_.now()); }

    void load(MediationAdType type, const std::string& tag)
    {
        // Before the configuration has loaded, a request is dropped, not queued; the app has to
        // ask again after onConfigurationLoaded.
        if (!configured_)
            return;
        State& current = states_[Key { type, tag }];
        // A tag that is loading, ready or showing ignores further requests, so there is never a
        // second timer for the same ad.
        if (current != State::Idle)
            return;
        current = State::Loading;
        core_.after(core_.loadDelay(), [this, type, tag] {
            State& loading = states_[Key { type, tag }];
            // No fill and failure look alike to the app: no event comes, and the tag returns to
            // Idle so that it can be requested again.
            if (core_.loadOutcome() != Core::LoadOutcome::Filled) {
                loading = State::Idle;
                return;
            }
            // Ready before the announcement, so that a handler can show the ad straight away.
            loading = State::Ready;
            announce(type, tag);
        });
    }

public:
    // Announces the interstitials that have waited for a break once there
    // is one.
    void pump()
    {
        if (unannounced_.empty() || !breakNow())
            return;
        // One tag goes out per pump, the first in alphabetical order. Its handler may present an
        // ad, and by the next pump breakNow takes account of what the stage then has on screen.
        const std::string tag = *unannounced_.begin();
        unannounced_.erase(unannounced_.begin());
        if (state(MediationAdType::Interstitial, tag) == State::Ready)
            dispatch(available_, MediationAdEvent { MediationAdType::Interstitial, tag });
    }

private:
    // An interstitial is announced once the pacing lets it show.
    void announce(MediationAdType type, const std::string& tag)
    {
        // Held back rather than lost: pump announces the tag once breakNow allows it. Videos and
        // banners are announced as soon as they load.
        if (type == MediationAdType::Interstitial && !breakNow()) {
            unannounced_.insert(tag);
            return;
        }
        dispatch(available_, MediationAdEvent { type, tag });
    }

    void showFullScreen(MediationAdType type, const std::string& tag, AdFormat format, AdPace pace)
    {
        states_[Key { type, tag }] = State::Showing;
        // Once shown, the ad must not be announced by a later pump.
        unannounced_.erase(tag);
        FullScreenAd ad = core_.fullScreen(kMediationName, tag, format, pace);
        // Serves both a close and a takedown, so the app gets its closed event either way. The
        // state is Idle before the dispatch, which lets a handler load the same tag again at once.
        auto closed = [this, type, tag] {
            states_[Key { type, tag }] = State::Idle;
            dispatch(closed_, MediationAdEvent { type, tag });
        };
        ad.onClosed = closed;
        ad.onDestroyed = closed;
        core_.stage.present(std::move(ad));
    }

    Core& core_;
    bool initialized_ = false;
    bool configured_ = false;
    std::map<Subscription, std::function<void()>> configLoaded_;
    std::map<Subscription, std::function<void(const std::string&)>> configFailed_;
    std::map<Subscription, std::function<void(const MediationAdEvent&)>> available_;
    std::map<Subscription, std::function<void(const MediationAdEvent&)>> closed_;
    Subscription nextSubscription_ = 1;
    std::map<Key, State> states_;
    std::set<std::string> unannounced_;
    std::map<std::string, AdStage::Id> banners_;
};

// --------------------------------------------------------- video-ad service

class SimulatedAds::Video final : public VideoAdService {
public:
    explicit Video(Core& core) : core_(core) { }

    void addListener(VideoAdListener* listener) override
    {
        // A null listener and one already in the list are ignored, so nobody is told twice of one
        // event.
        if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
            listeners_.push_back(listener);
    }
    void removeListener(VideoAdListener* listener) override { std::erase(listeners_, listener); }

    void initialize(const std::string& gameId, bool testMode) override
    {
        gameIds_.push_back(gameId);
        testMode_ = testMode_ || testMode;
        if (initialized_)
            return;
        initialized_ = true;
        // Every placement in the settings starts loading without being asked for; repeated calls
        // add their game id but start no further loads here.
        for (const std::string& placement : core_.settings.videoPlacements)
            load(placement);
    }

    // Asking has a side effect: an Idle placement begins to load. That call still answers false,
    // since the load ends in a later pump. A loaded placement also answers false while the pacing
    // would refuse its video.
    bool isReady(const std::string& placement) override
    {
        if (!initialized_ || !known(placement))
            return false;
        // A placement that came back empty tries again when asked for.
        if (state(placement) == State::Idle)
            load(placement);
        return state(placement) == State::Ready && paced();
    }

    void show(const std::string& placement) override
    {
        if (!initialized_ || !known(placement)) {
            // The failure is reported by a zero-delay timer, so that show returns before any
            // listener hears of it. Listeners get the error first and then the Failed finish.
            later([this, placement] {
                broadcast([&](VideoAdListener& l) { l.OnVideoAdsDidError("no placement \"" + placement + "\""); });
                finish(placement, ShowResult::Failed);
            });
            return;
        }
        // A placement that is not ready still gets a finish, so a caller waiting for the end of
        // the video is not left hanging; an Idle one starts loading for the next attempt.
        if (state(placement) != State::Ready || !paced()) {
            if (state(placement) == State::Idle)
                load(placement);
            later([this, placement] { finish(placement, ShowResult::Failed); });
            return;
        }
        // A loaded video can still fail as it starts. It is used up by that, and the placement
        // loads again when it is next asked for.
        if (core_.draw(core_.settings.failureRate)) {
            states_[placement] = State::Idle;
            later([this, placement] { finish(placement, ShowResult::Failed); });
            return;
        }
        states_[placement] = State::Showing;
        // Shared on purpose: the stage runs a copy of each callback, so a flag held by value would
        // change only in the copy and onClosed would never see it.
        auto completed = std::make_shared<bool>(false);
        // The service's videos follow results: each waits until its result
        // has been readable.
        FullScreenAd ad = core_.fullScreen(kVideoName, placement, AdFormat::RewardedVideo, AdPace::AfterResult);
        ad.onShown = [this, placement] { broadcast([&](VideoAdListener& l) { l.OnVideoAdsDidStart(placement); }); };
        // The pacing is judged a second time once the result has been readable. If another ad went
        // up in between, the video is turned down here although paced() had allowed it.
        ad.onRefused = [this, placement] {
            // Still loaded: another ad took its turn.
            states_[placement] = State::Ready;
            finish(placement, ShowResult::Failed);
        };
        ad.onCompleted = [completed] { *completed = true; };
        ad.onClosed = [this, placement, completed] {
            // Idle comes first, because load ignores a placement in another state. If a listener
            // already restarts the load from its finish call, the load below finds it Loading and
            // does nothing.
            states_[placement] = State::Idle;
            finish(placement, *completed ? ShowResult::Finished : ShowResult::Skipped);
            load(placement);
        };
        ad.onDestroyed = [this, placement] {
            states_[placement] = State::Idle;
            finish(placement, ShowResult::Skipped);
            load(placement);
        };
        core_.stage.present(std::move(ad));
    }

    const std::vector<std::string>& gameIds() const { return gameIds_; }

private:
    enum class State { Idle, Loading, Ready, Showing };

    // Whether a video asked for now could go up once the result has been
    // read.
    bool paced() const { return core_.stage.mayShowUnasked(core_.now() + core_.stage.pacing().resultReadableSeconds); }

    bool known(const std::string& placement) const
    {
        const auto& all = core_.settings.videoPlacements;
        return std::find(all.begin(), all.end(), placement) != all.end();
    }
    State state(const std::string& placement) const
    {
        // A placement without an entry counts as Idle, the state in which it may be loaded.
        auto found = states_.find(placement);
        return found == states_.end() ? State::Idle : found->second;
    }
    void later(std::function<void()> fn) { core_.after(0, std::move(fn)); }

    void load(const std::string& placement)
    {
        State& current = states_[placement];
        if (current != State::Idle)
            return;
        current = State::Loading;
        core_.after(core_.loadDelay(), [this, placement] {
            // Only a failure is reported as an error. An empty result stays silent, and in both
            // cases the placement goes back to Idle, ready for another try.
            switch (core_.loadOutcome()) {
            case Core::LoadOutcome::Filled:
                states_[placement] = State::Ready;
                broadcast([&](VideoAdListener& l) { l.OnVideoAdsReady(placement); });
                break;
            case Core::LoadOutcome::NoFill:
                states_[placement] = State::Idle;
                break;
            case Core::LoadOutcome::Failed:
                states_[placement] = State::Idle;
                broadcast([&](VideoAdListener& l) { l.OnVideoAdsDidError("placement \"" + placement + "\" failed to load"); });
                break;
            }
        });
    }

    void finish(const std::string& placement, ShowResult result)
    {
        broadcast([&](VideoAdListener& l) { l.OnVideoAdsDidFinish(placement, result); });
    }

    // Every listener that is still added when its turn comes.
    void broadcast(const std::function<void(VideoAdListener&)>& call)
    {
        // A copy is walked because a listener may add or remove listeners. The lookup in the live
        // list keeps a listener removed during the round from being called, and one that was added
        // waits for the next event.
        const std::vector<VideoAdListener*> now = listeners_;
        for (VideoAdListener* listener : now) {
            if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
                call(*listener);
        }
    }

    Core& core_;
    std::vector<VideoAdListener*> listeners_;
    std::vector<std::string> gameIds_;
    bool initialized_ = false;
    bool testMode_ = false;
    std::map<std::string, State> states_;
};

// --------------------------------------------------------------- ad network

namespace {

// What the three kinds of network ad share: loading, registration, disposal,
// and delivering a handler only while registered and not disposed. Self is
// the kind of ad; it may hide beforeLoad() (what a new load forgets) and
// filled() (what a fill does before the ad says it has loaded).
template <class Base, class Self>
class NetworkAdBase : public Base {
public:
    // networkReady is held as a reference, so an ad made before the network is initialised sees
    // the change later. The core and that flag must therefore outlive the ad.
    NetworkAdBase(SimulatedAds::Core& core, const bool& networkReady, std::string placement)
        : core_(core), networkReady_(networkReady), placement_(std::move(placement))
    {
    }

    void load() override
    {
        // One load runs at a time; a call during it, or after disposal, does nothing and reports
        // nothing.
        if (disposed_ || loading_)
            return;
        loading_ = true;
        self().beforeLoad();
        // The timer holds the ad weakly, so a pending load does not keep alive an ad the app has
        // dropped. This needs an ad owned by a shared_ptr, as those made by Network are; otherwise
        // the lock fails and the load never ends.
        std::weak_ptr<Self> weak = self().weak_from_this();
        core_.after(core_.loadDelay(), [weak] {
            auto ad = weak.lock();
            if (!ad || ad->disposed_)
                return;
            // Cleared before any handler runs, so that a failedToLoad handler can call load again.
            ad->loading_ = false;
            // Judged when the timer fires, not when load was called: a network initialised during
            // the delay is in time.
            if (!ad->networkReady_) {
                ad->deliver(ad->handlers.failedToLoad, std::string("the ad network is not initialised"));
                return;
            }
            switch (ad->core_.loadOutcome()) {
            case SimulatedAds::Core::LoadOutcome::Failed:
                ad->deliver(ad->handlers.failedToLoad, std::string("Network error"));
                return;
            case SimulatedAds::Core::LoadOutcome::NoFill:
                ad->deliver(ad->handlers.failedToLoad, std::string("No fill"));
                return;
            case SimulatedAds::Core::LoadOutcome::Filled:
                // The ad is valid before the handler runs, so a loaded handler may show it
                // directly.
                ad->loaded_ = true;
                ad->filled();
                ad->deliver(ad->handlers.loaded);
                return;
            }
        });
    }

    void registerWith(const std::string& sceneObject) override { registeredWith_ = sceneObject; }
    bool isValid() const override { return loaded_ && !shown_ && !disposed_; }
    bool disposed() const override { return disposed_; }

protected:
    void beforeLoad() { }
    void filled() { }

    template <class Fn, class... Args>
    void deliver(const Fn& handler, Args&&... args)
    {
        // What cannot be delivered is dropped, not kept for later: registering after a load has
        // finished does not bring its event back. The check is made for each delivery, so a
        // handler that disposes of the ad silences those after it.
        if (disposed_ || registeredWith_.empty())
            return;
        callCopy(handler, std::forward<Args>(args)...);
    }

    SimulatedAds::Core& core_;
    const bool& networkReady_;
    std::string placement_;
    std::string registeredWith_;
    bool loaded_ = false;
    bool loading_ = false;
    bool shown_ = false;
    bool disposed_ = false;

private:
    Self& self() { return static_cast<Self&>(*this); }
};

// Full-screen ads: a rewarded video (with its reward validation) or an
// interstitial.
template <class Base, bool Rewarded>
class FullScreenNetworkAd final : public NetworkAdBase<Base, FullScreenNetworkAd<Base, Rewarded>>,
                                  public std::enable_shared_from_this<FullScreenNetworkAd<Base, Rewarded>> {
    using Common = NetworkAdBase<Base, FullScreenNetworkAd>;
    // The base calls beforeLoad and filled on the derived type, where they may be private.
    friend Common;

public:
    using Common::Common;
    // An ad the app lets go of leaves the queue or the screen with it, and no callback comes.
    ~FullScreenNetworkAd() override { takeDown(); }

    bool show() override
    {
        if (!this->isValid())
            return false;
        // Marks the load as used: a second show returns false until another load has filled.
        this->shown_ = true;
        // The stage gets weak references only, so a queued ad does not keep its owner alive. Each
        // callback locks one for its whole run, so a handler may drop the app's last pointer to
        // the ad.
        std::weak_ptr<FullScreenNetworkAd> weak = this->weak_from_this();
        AdPace pace = AdPace::BetweenScreens;
        if constexpr (Rewarded) {
            // Only a video the player asked for skips the pacing; other videos wait for a break
            // just as interstitials do.
            if (this->playerRequested)
                pace = AdPace::PlayerAsked;
        }
        FullScreenAd ad = this->core_.fullScreen(
            kNetworkName, this->placement_, Rewarded ? AdFormat::RewardedVideo : AdFormat::Interstitial, pace);
        ad.onShown = [weak] {
            if (auto self = weak.lock())
                self->deliver(self->handlers.impression);
        };
        ad.onClicked = [weak] {
            if (auto self = weak.lock())
                self->deliver(self->handlers.clicked);
        };
        if constexpr (Rewarded) {
            // The reward is settled when the countdown runs out, so the app hears of it before
            // closed. A failureRate of 0.1 leaves about one reward in ten not validated.
            ad.onCompleted = [weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (self->core_.draw(self->core_.settings.failureRate))
                    self->deliver(self->handlers.rewardNotValidated);
                else
                    self->deliver(self->handlers.rewardValidated);
            };
        }
        ad.onClosed = [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // The stage has already let the ad go, so there is nothing left for takeDown to
            // withdraw if a handler disposes of the ad.
            self->onStage_ = 0;
            self->deliver(self->handlers.closed);
            self->deliver(self->handlers.activityDestroyed);
        };
        ad.onDestroyed = [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->onStage_ = 0;
            self->deliver(self->handlers.activityDestroyed);
        };
        // Presenting only queues the ad, so the id is stored before any callback can run. True
        // from show therefore means accepted, not yet on screen.
        onStage_ = this->core_.stage.present(std::move(ad));
        return true;
    }

    void dispose() override
    {
        if (this->disposed_)
            return;
        // Set before the ad is taken down, and never cleared: from here on deliver drops every
        // event and load does nothing.
        this->disposed_ = true;
        takeDown();
    }

private:
    // A full-screen ad is shown once: a new load starts from nothing.
    void beforeLoad()
    {
        this->loaded_ = false;
        this->shown_ = false;
    }

    void takeDown()
    {
        // Zero stands for not on the stage, since stage ids start at 1. Withdrawing an ad that is
        // on screen starts the gap to the next one; withdrawing a queued one does not.
        if (onStage_) {
            this->core_.stage.withdraw(onStage_);
            onStage_ = 0;
        }
    }

    AdStage::Id onStage_ = 0;
};

// A banner that can be shown before or after it loads and moved while it is up. It keeps the
// base's empty beforeLoad, so a reload leaves loaded_ set and the banner in place.
class SimulatedAdView final : public NetworkAdBase<AdView, SimulatedAdView>,
                              public std::enable_shared_from_this<SimulatedAdView> {
    friend NetworkAdBase;

public:
    SimulatedAdView(SimulatedAds::Core& core, const bool& networkReady, std::string placement, float height)
        : NetworkAdBase(core, networkReady, std::move(placement)), height_(height)
    {
    }
    ~SimulatedAdView() override { takeDown(); }

    // A banner stays valid while it is shown.
    bool isValid() const override { return loaded_ && !disposed_; }

    bool show(AdPosition position) override
    {
        if (disposed_)
            return false;
        // Remembered even when nothing has loaded yet, for filled to use. Showing again with
        // another position moves the banner that is already up.
        position_ = position;
        if (loaded_)
            putOnStage();
        return true;
    }

    void dispose() override
    {
        if (disposed_)
            return;
        disposed_ = true;
        takeDown();
    }

private:
    // A banner asked to show before it loaded goes on screen with its fill.
    void filled()
    {
        // Without a show there is no position, and the banner stays off the screen until one
        // comes.
        if (position_)
            putOnStage();
    }

    std::optional<std::pair<float, float>> stagePlace() const
    {
        // Needs position_ to be set; show sets it and filled checks it before either gets here.
        switch (position_->kind) {
        case AdPosition::Kind::Bottom:
            return std::nullopt;
        case AdPosition::Kind::Top:
            return std::make_pair(0.0f, 0.0f);
        case AdPosition::Kind::Custom:
            return std::make_pair(position_->x, position_->y);
        }
        return std::nullopt;
    }

    void putOnStage()
    {
        if (onStage_) {
            // Only its place changes: the advertiser stays the same and no new impression is
            // reported.
            core_.stage.moveBanner(onStage_, stagePlace());
            return;
        }
        std::weak_ptr<SimulatedAdView> weak = weak_from_this();
        BannerAd banner;
        banner.network = kNetworkName;
        banner.placement = placement_;
        banner.advertiser = core_.nextAdvertiser();
        banner.height = height_;
        banner.at = stagePlace();
        banner.onClicked = [weak] {
            if (auto self = weak.lock())
                self->deliver(self->handlers.clicked);
        };
        onStage_ = core_.stage.showBanner(std::move(banner));
        // The impression waits for a later pump, so show returns first. For a banner that goes up
        // with its fill, the loaded handler also runs before it.
        core_.after(0, [weak] {
            if (auto self = weak.lock())
                self->deliver(self->handlers.impression);
        });
    }

    void takeDown()
    {
        if (onStage_) {
            core_.stage.hideBanner(onStage_);
            onStage_ = 0;
        }
    }

    float height_ = 50;
    std::optional<AdPosition> position_;
    AdStage::Id onStage_ = 0;
};

} // namespace

// Makes ads that hold references to core_ and initialized_, so the app has to let go of them
// before this object is destroyed.
class SimulatedAds::Network final : public AdNetwork {
public:
    explicit Network(Core& core) : core_(core) { }

    void initialize() override { initialized_ = true; }
    std::shared_ptr<RewardedVideoAd> createRewardedVideo(const std::string& placementId) override
    {
        return std::make_shared<FullScreenNetworkAd<RewardedVideoAd, true>>(core_, initialized_, placementId);
    }
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& placementId) override
    {
        return std::make_shared<FullScreenNetworkAd<InterstitialAd, false>>(core_, initialized_, placementId);
    }
    std::shared_ptr<AdView> createAdView(const std::string& placementId, float height) override
    {
        return std::make_shared<SimulatedAdView>(core_, initialized_, placementId, height);
    }

private:
    Core& core_;
    bool initialized_ = false;
};

// ------------------------------------------------------------------ the set

SimulatedAds::SimulatedAds(const engine::Clock& clock, SimulatedAdSettings settings, std::uint64_t seed)
    : firstRun_(markRun(settings.stateFile)), stage_(clock, settings.pacing, firstRun_), core_(std::make_unique<Core>(clock, stage_, std::move(settings), seed)),
      mediation_(std::make_unique<Mediation>(*core_)), video_(std::make_unique<Video>(*core_)),
      network_(std::make_unique<Network>(*core_))
{
}

// Defined here, where the nested classes are complete, because destroying the unique_ptr members
// requires it.
SimulatedAds::~SimulatedAds() = default;

MediationSdk& SimulatedAds::mediation()
{
    return *mediation_;
}

VideoAdService& SimulatedAds::videoAds()
{
    return *video_;
}

AdNetwork& SimulatedAds::adNetwork()
{
    return *network_;
}

SimulatedAdSettings& SimulatedAds::settings()
{
    // This is the live object: new rates, delays and countdowns apply from the next draw, load or
    // ad. The stage was given its own copy of the pacing at construction, so a change to the
    // pacing has to go through AdStage::setPacing.
    return core_->settings;
}

void SimulatedAds::pump()
{
    // The order lets an interstitial load, be announced, be shown by its handler and reach the
    // screen within one call. Loads started by the stage's callbacks at the end wait at least
    // until the next pump.
    core_->pump();
    mediation_->pump();
    stage_.pump();
}

} // namespace platform::ads
