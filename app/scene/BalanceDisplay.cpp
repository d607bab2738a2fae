/*
 * Polls GameManager's coin balance once per update and turns changes into what the label shows.
 * target_ is the last balance accepted, shown_ the number now on the label. A rise passes the
 * holds first, then starts a count from shown_ to target_; a fall skips both.
 */
#include "app/scene/BalanceDisplay.h"

#include "app/activities/PrizeBand.h"
#include "app/core/GameManager.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Widgets.h"

#include <cmath>

void BalanceDisplay::awake()
{
    label_ = gameObject().getComponent<engine::Label>();
    sound_ = gameObject().getComponent<engine::AudioSource>();
}

double BalanceDisplay::balance() const
{
    return GameManager::GM ? static_cast<double>(GameManager::GM->MyGameCoin) : 0.0;
}

bool BalanceDisplay::held() const
{
    for (const auto& hold : holds_)
        if (hold())
            return true;
    return false;
}

void BalanceDisplay::onEnable()
{
    // A screen opens on the balance as it stands: nothing to count.
    counting_ = false;
    heldFor_ = 0;
    target_ = balance();
    show(target_);
}

void BalanceDisplay::update()
{
    const double now = balance();
    // Only a rise is held. Once heldFor_ reaches kLongestHold the holds are no longer asked, so a
    // stuck one can't hide a gain for good.
    if (now > target_ && heldFor_ < kLongestHold && held()) {
        heldFor_ += time().deltaTime();
        return;
    }
    heldFor_ = 0;
    if (now != target_) {
        if (now > target_) {
            // Starting from the number on screen keeps a rise during a count from jumping.
            from_ = shown_;
            counting_ = true;
            elapsed_ = 0;
            if (sound_)
                sound_->play();
        } else {
            counting_ = false;
        }
        target_ = now;
    }
    if (!counting_) {
        show(target_);
        return;
    }
    elapsed_ += time().deltaTime();
    const double t = std::min(1.0, elapsed_ / kCountSeconds);
    // Quick at first, settling on the new balance.
    const double eased = 1 - (1 - t) * (1 - t);
    // From 100 to 110, after 0.25 s: t is 0.5, eased 0.75, and 107.5 shows as 107.
    show(t >= 1 ? target_ : std::floor(from_ + (target_ - from_) * eased));
    if (t >= 1)
        counting_ = false;
}

void BalanceDisplay::show(double value)
{
    shown_ = value;
    if (label_)
        label_->text = coinText(static_cast<float>(value));
}
