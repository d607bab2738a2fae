/*
 * Animates a win with pooled images: coins fly from the result to the balance, and a big prize
 * adds a burst of sparks. addCoinFlight builds the pools hidden on a layer of the screen,
 * celebrate sets the course and restarts the clock, and update derives every position from that
 * one elapsed time. Stopping or disabling hides every image, so a flight never resumes halfway.
 */
#include "app/scene/CoinFlight.h"

#include "app/scene/SceneKit.h"
#include "app/scene/Style.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Widgets.h"
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kCoinSize = 92;
constexpr float kSparkSize = 84;

float easeOut(float u)
{
    return 1 - (1 - u) * (1 - u);
}

} // namespace

int CoinFlight::coinsFor(int prize)
{
    if (prize <= 0)
        return 0;
    // A prize of 1 gives 2 + 0, raised to 3; a prize of 20 gives 2 + 4 = 6, if kMostCoins allows
    // it.
    return std::clamp(2 + prize / 5, 3, kMostCoins);
}

engine::Vec2 CoinFlight::toLocal(engine::Vec2 canvas) const
{
    // Callers give canvas points, but layout positions are relative to this layer, hence the
    // inverse transform.
    return engine::ui::objectToCanvas(gameObject()).applyInverse(canvas);
}

void CoinFlight::celebrate(engine::Vec2 from, engine::Vec2 to, int prize)
{
    // Hides what an earlier flight left on screen; a smaller prize would not touch the extra
    // coins.
    stop();
    from_ = toLocal(from);
    to_ = toLocal(to);
    elapsed_ = 0;
    flying_ = std::min(coinsFor(prize), static_cast<int>(coins.size()));
    arrived_ = false;
    bursting_ = prize >= kBigPrize && !sparks.empty();
    update();
}

void CoinFlight::place(engine::GameObject& object, engine::Vec2 at, float size, float alpha, float angle)
{
    object.layout.position = at;
    object.layout.size = { size, size };
    object.layout.rotationZ = angle;
    if (auto* image = object.getComponent<engine::Image>())
        image->tint.a = alpha;
    // An invisible or shrunken object is switched off, so callers need not hide it themselves.
    object.setActive(alpha > 0 && size > 0);
}

void CoinFlight::update()
{
    if (!busy())
        return;
    // Read before the clock advances, so the pass made by celebrate draws the starting positions
    // at time 0.
    const double t = elapsed_;
    elapsed_ += time().deltaTime();

    int still = 0;
    for (int i = 0; i < flying_; ++i) {
        engine::GameObject& coin = *coins[static_cast<std::size_t>(i)];
        const float u = static_cast<float>((t - i * kCoinGapSeconds) / kFlightSeconds);
        if (u >= 1) {
            arrived_ = true;
            coin.setActive(false);
            continue;
        }
        // Coins still waiting for their turn count too, otherwise the flight would end before the
        // last one left.
        ++still;
        if (u < 0) {
            coin.setActive(false);
            continue;
        }
        // Out of the result in a little fan, then an arc up to the balance,
        // quicker as it goes.
        const float spread = (static_cast<float>(i) - static_cast<float>(flying_ - 1) / 2) * 46;
        // Three coins start at -46, 0 and 46 around the result.
        const engine::Vec2 start { from_.x + spread, from_.y };
        const engine::Vec2 bend { (start.x + to_.x) / 2 + 260, (start.y + to_.y) / 2 + 120 };
        const float e = u * u;
        // Weights of a quadratic curve through start, bend and balance; they sum to 1. Halfway in
        // time e is 0.25, giving 0.5625, 0.375 and 0.0625.
        const float a = (1 - e) * (1 - e), b = 2 * (1 - e) * e, c = e * e;
        const engine::Vec2 at { a * start.x + b * bend.x + c * to_.x, a * start.y + b * bend.y + c * to_.y };
        place(coin, at, kCoinSize * (1 - 0.35f * e), 1, 0);
    }
    if (still == 0)
        flying_ = 0;

    if (bursting_) {
        const float u = static_cast<float>(t / kBurstSeconds);
        for (std::size_t k = 0; k < sparks.size(); ++k) {
            const float direction = 2 * kPi * static_cast<float>(k) / static_cast<float>(sparks.size());
            const float reach = (k % 2 ? 210.f : 290.f) * easeOut(std::min(u, 1.f));
            const engine::Vec2 at { from_.x + reach * std::cos(direction), from_.y + reach * std::sin(direction) };
            // At u = 1 the alpha reaches 0, so the burst's last pass also hides its sparks.
            place(*sparks[k], at, kSparkSize * (1 - 0.5f * u), std::max(0.f, 1 - u), 120 * u);
        }
        if (u >= 1)
            bursting_ = false;
    }
}

void CoinFlight::onDisable()
{
    stop();
}

void CoinFlight::stop()
{
    for (engine::GameObject* object : coins)
        object->setActive(false);
    for (engine::GameObject* object : sparks)
        object->setActive(false);
    flying_ = 0;
    bursting_ = false;
}

CoinFlight& addCoinFlight(engine::GameObject& screen)
{
    // A second call for the same screen gets the existing flight instead of another layer.
    if (engine::GameObject* layer = screen.findChild(screen.name() + "Effects"))
        if (auto* flight = layer->getComponent<CoinFlight>())
            return *flight;
    engine::GameObject& layer = kit::node(screen, screen.name() + "Effects", { 0, 0, kit::kScreenWidth, kit::kScreenHeight });
    auto& flight = layer.addComponent<CoinFlight>();
    for (int i = 0; i < CoinFlight::kSparks; ++i) {
        auto& spark = kit::image(layer, layer.name() + "Spark" + std::to_string(i), style::kSparkPicture, { 0, 0, kSparkSize, kSparkSize });
        spark.gameObject().setActive(false);
        flight.sparks.push_back(&spark.gameObject());
    }
    for (int i = 0; i < CoinFlight::kMostCoins; ++i) {
        auto& coin = kit::image(layer, layer.name() + "Coin" + std::to_string(i), style::kCoinPicture, { 0, 0, kCoinSize, kCoinSize });
        coin.gameObject().setActive(false);
        flight.coins.push_back(&coin.gameObject());
    }
    return flight;
}
