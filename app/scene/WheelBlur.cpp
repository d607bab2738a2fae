/*
 * Compares the disc's rotation with the last one seen and passes the verdict to show(), which
 * swaps the picture and toggles the child objects only when the state flips.
 */
#include "app/scene/WheelBlur.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Widgets.h"

void WheelBlur::awake()
{
    image_ = gameObject().getComponent<engine::Image>();
    if (image_)
        sharpPicture_ = image_->picture;
    lastAngle_ = gameObject().layout.rotationZ;
    // Starting at the full settle time lets an unmoved wheel begin sharp, since 0.1 < 0.1 is
    // false.
    stillFor_ = kSettleSeconds;
}

void WheelBlur::update()
{
    const float angle = gameObject().layout.rotationZ;
    if (angle != lastAngle_) {
        lastAngle_ = angle;
        stillFor_ = 0;
    } else {
        stillFor_ += time().deltaTime();
    }
    show(stillFor_ < kSettleSeconds);
}

void WheelBlur::show(bool blurred)
{
    if (blurred == blurred_ || !image_ || blurredPicture.empty())
        return;
    blurred_ = blurred;
    image_->picture = blurred ? blurredPicture : sharpPicture_;
    // The blurred face repeats with its ten rim bulbs.
    image_->symmetryDegrees = blurred ? 36 : 0;
    for (engine::GameObject* number : gameObject().children())
        number->setActive(!blurred);
}
