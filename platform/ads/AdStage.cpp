/*
 * Runs a queue of full-screen ads and a set of banners against a clock. A full-screen ad enters
 * through present; each pump moves at most one from the queue to the screen, runs out its
 * countdown and, if the stage closes ads itself, closes it. However an ad leaves the screen, by a
 * close, a destroy or a withdrawal, it restarts the gap that quietOrTooSoon measures. Callbacks
 * may call back into the stage, so state is settled before they run and looked at again
 * afterwards.
 */
#include "platform/ads/AdStage.h"

#include "engine/Clock.h"

#include <algorithm>

namespace platform::ads {

namespace {

// Calls a copy: the callback may change the stage, and with it the ad that
// holds the callback.
void call(const std::function<void()>& callback)
{
    if (!callback)
        return;
    auto copy = callback;
    copy();
}

} // namespace

AdStage::AdStage(const engine::Clock& clock, AdPacing pacing, bool firstRun)
    : clock_(clock), pacing_(pacing), startedAt_(clock.time()), firstRun_(firstRun)
{
}

double AdStage::now() const
{
    return clock_.time();
}

AdStage::Id AdStage::present(FullScreenAd ad)
{
    const Id id = nextId_++;
    queue_.push_back(Entry { id, std::move(ad), now(), 0, false });
    return id;
}

bool AdStage::quietOrTooSoon(double at) const
{
    // With a start at 0 and 30 quiet seconds, 29.9 is too early and 30 is not. An ad that ended at
    // 100 with a gap of 45 blocks until 145; before a first ad has ended there is no gap.
    const double quiet = firstRun_ ? pacing_.firstRunQuietSeconds : pacing_.startQuietSeconds;
    if (at < startedAt_ + quiet)
        return true;
    return lastAdEnded_ && at < *lastAdEnded_ + pacing_.minSecondsBetweenAds;
}

bool AdStage::mayShowUnasked(double at) const
{
    return !current_ && !quietOrTooSoon(at);
}

void AdStage::openAdvertiser(const Advertiser& advertiser) const
{
    if (opener_ && !advertiser.address.empty())
        opener_(advertiser.address);
}

void AdStage::withdraw(Id id)
{
    if (current_ && current_->id == id) {
        current_.reset();
        // An ad withdrawn from the screen counts as ended, so the gap starts here; one still in
        // the queue leaves the gap alone.
        lastAdEnded_ = now();
        return;
    }
    std::erase_if(queue_, [id](const Entry& entry) { return entry.id == id; });
}

std::optional<AdStage::View> AdStage::current() const
{
    if (!current_)
        return std::nullopt;
    View view;
    view.id = current_->id;
    view.network = current_->ad.network;
    view.placement = current_->ad.placement;
    view.format = current_->ad.format;
    view.advertiser = current_->ad.advertiser;
    // Shown at 10 for 5 seconds, an ad has 3 left at 12 and stays at 0 from 15 on.
    view.secondsLeft = std::max(0.0, current_->shownAt + current_->ad.seconds - now());
    view.closable = current_->completed;
    return view;
}

void AdStage::click()
{
    if (!current_)
        return;
    // Copied first, because the callback may take this ad down.
    const Advertiser advertiser = current_->ad.advertiser;
    call(current_->ad.onClicked);
    openAdvertiser(advertiser);
}

bool AdStage::close()
{
    if (!current_ || !current_->completed)
        return false;
    finishCurrent();
    return true;
}

void AdStage::finishCurrent()
{
    // Off the screen before its handlers run: they may put the next ad up.
    FullScreenAd ad = std::move(current_->ad);
    current_.reset();
    lastAdEnded_ = now();
    call(ad.onClosed);
}

void AdStage::destroyCurrent()
{
    if (!current_)
        return;
    FullScreenAd ad = std::move(current_->ad);
    current_.reset();
    lastAdEnded_ = now();
    call(ad.onDestroyed);
}

AdStage::Id AdStage::showBanner(BannerAd banner)
{
    const Id id = nextId_++;
    banners_.push_back(Banner { id, std::move(banner) });
    return id;
}

void AdStage::moveBanner(Id id, std::optional<std::pair<float, float>> at)
{
    for (Banner& banner : banners_) {
        if (banner.id == id)
            banner.ad.at = at;
    }
}

void AdStage::hideBanner(Id id)
{
    std::erase_if(banners_, [id](const Banner& banner) { return banner.id == id; });
}

std::vector<AdStage::BannerView> AdStage::banners() const
{
    std::vector<BannerView> views;
    for (const Banner& banner : banners_)
        views.push_back(BannerView {
            banner.id, banner.ad.network, banner.ad.placement, banner.ad.advertiser, banner.ad.height, banner.ad.at });
    return views;
}

void AdStage::clickBanner(Id id)
{
    for (const Banner& banner : banners_) {
        if (banner.id == id) {
            const Advertiser advertiser = banner.ad.advertiser;
            call(banner.ad.onClicked);
            openAdvertiser(advertiser);
            return;
        }
    }
}

void AdStage::putUpNext()
{
    if (current_ || (heldBy_ && heldBy_()))
        return;
    const double time = now();
    std::vector<FullScreenAd> refused;
    std::optional<Entry> next;
    for (auto it = queue_.begin(); it != queue_.end();) {
        bool goesUp = false;
        // The first ad that may go up is taken, so one that has to wait does not hold back those
        // queued behind it.
        switch (it->ad.pace) {
        case AdPace::PlayerAsked:
            goesUp = true;
            break;
        case AdPace::BetweenScreens:
            goesUp = !activityOnScreen() && !quietOrTooSoon(time);
            break;
        case AdPace::AfterResult:
            // Asked at 100, with a result last seen coming at 103 and 2 readable seconds, the
            // video waits until 105.
            if (time < std::max(it->askedAt, resultReadableFrom_.value_or(it->askedAt)) + pacing_.resultReadableSeconds)
                break;
            if (quietOrTooSoon(time)) {
                refused.push_back(std::move(it->ad));
                it = queue_.erase(it);
                continue;
            }
            goesUp = true;
            break;
        }
        if (goesUp) {
            next = std::move(*it);
            queue_.erase(it);
            break;
        }
        ++it;
    }
    if (next) {
        current_ = std::move(next);
        current_->shownAt = time;
        call(current_->ad.onShown);
    }
    // Told only after the scan, since a callback may present another ad and so change queue_.
    for (const FullScreenAd& ad : refused)
        call(ad.onRefused);
}

void AdStage::pump()
{
    // Noted before putUpNext reads it, so a result still coming in this pump already delays its
    // video.
    if (resultComing_ && resultComing_())
        resultReadableFrom_ = now();
    putUpNext();
    if (!current_)
        return;
    if (!current_->completed && now() >= current_->shownAt + current_->ad.seconds) {
        current_->completed = true;
        const Id id = current_->id;
        call(current_->ad.onCompleted);
        // The callback may have taken the ad down, which leaves current_ empty.
        if (!current_ || current_->id != id)
            return;
    }
    if (current_->completed && closesItself_)
        finishCurrent();
}

} // namespace platform::ads
