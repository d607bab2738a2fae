/*
 * A full-screen ad moves from the queue to the screen in pump(), which stamps its start time, runs
 * its countdown and marks it completed; only then can it be closed. Callbacks may call back into
 * the stage, so the code either takes the ad down first or checks afterwards that the same id is
 * still up. Banners sit in a separate list that pump() does not touch, but share the id counter.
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
    // Unset callbacks are allowed; calling an empty std::function would throw.
    if (!callback)
        return;
    auto copy = callback;
    copy();
}

} // namespace

double AdStage::now() const
{
    return clock_.time();
}

AdStage::Id AdStage::present(FullScreenAd ad)
{
    const Id id = nextId_++;
    // The start time is a placeholder until pump() shows the ad, so waiting in the queue uses up
    // no countdown.
    queue_.push_back(Entry { id, std::move(ad), 0, false });
    return id;
}

void AdStage::withdraw(Id id)
{
    if (current_ && current_->id == id) {
        current_.reset();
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
    // Shown at 10 for 5 seconds, it gives 3 at time 12 and stays at 0 from 15 on.
    view.secondsLeft = std::max(0.0, current_->shownAt + current_->ad.seconds - now());
    // Set by pump(), not by the clock, so the time left can read 0 just before the ad becomes
    // closable.
    view.closable = current_->completed;
    return view;
}

void AdStage::click()
{
    if (current_)
        call(current_->ad.onClicked);
}

bool AdStage::close()
{
    if (!current_ || !current_->completed)
        return false;
    finishCurrent();
    return true;
}

// Needs an ad on screen; both callers check for one.
void AdStage::finishCurrent()
{
    // Off the screen before its handlers run: they may put the next ad up.
    FullScreenAd ad = std::move(current_->ad);
    current_.reset();
    call(ad.onClosed);
}

// Works during the countdown too, and runs onDestroyed in place of onClosed.
void AdStage::destroyCurrent()
{
    if (!current_)
        return;
    FullScreenAd ad = std::move(current_->ad);
    current_.reset();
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
        views.push_back(BannerView { banner.id, banner.ad.network, banner.ad.placement, banner.ad.height, banner.ad.at });
    return views;
}

void AdStage::clickBanner(Id id)
{
    for (const Banner& banner : banners_) {
        if (banner.id == id) {
            call(banner.ad.onClicked);
            // Must leave the loop here, since the callback may have changed the list being walked.
            return;
        }
    }
}

void AdStage::pump()
{
    if (!current_ && !queue_.empty()) {
        current_ = std::move(queue_.front());
        queue_.erase(queue_.begin());
        current_->shownAt = now();
        const Id id = current_->id;
        call(current_->ad.onShown);
        // onShown may have withdrawn or destroyed the ad; going on would read an empty optional or
        // another ad.
        if (!current_ || current_->id != id)
            return;
    }
    if (!current_)
        return;
    // An ad of 0 seconds completes in the same pump that shows it.
    if (!current_->completed && now() >= current_->shownAt + current_->ad.seconds) {
        current_->completed = true;
        const Id id = current_->id;
        call(current_->ad.onCompleted);
        if (!current_ || current_->id != id)
            return;
    }
    // The next queued ad waits for a later pump.
    if (current_->completed && closesItself_)
        finishCurrent();
}

} // namespace platform::ads
