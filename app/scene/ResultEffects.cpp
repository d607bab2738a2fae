/*
 * Ties a result card to the coin flight and to the header's balance: coins leave the centre of the
 * result's label for the balance, whose display is held until the first one lands. A screen has a
 * single flight layer, so calls for the same screen share it.
 */
#include "app/scene/ResultEffects.h"

#include "app/scene/BalanceDisplay.h"
#include "app/scene/BalanceRise.h"
#include "app/scene/CoinFlight.h"
#include "app/scene/ResultReveal.h"

#include "engine/ui/Layout.h"

#include <cctype>

namespace {

engine::Vec2 centreOf(const engine::GameObject& object)
{
    return engine::ui::objectToCanvas(object).apply(engine::ui::localRect(object).centre());
}

} // namespace

int prizeShownIn(const std::string& text)
{
    int value = 0;
    bool found = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            found = true;
            // Stops taking digits at nine, so that the value fits an int: 1234567890 gives
            // 123456789.
            if (value < 100'000'000)
                value = value * 10 + (c - '0');
        } else if (found) {
            break;
        }
    }
    return value;
}

ResultReveal& celebrateResult(engine::GameObject& screen, engine::GameObject& card, const engine::Label& amount,
    const kit::Header& header, std::function<bool()> mayShow)
{
    CoinFlight& flight = addCoinFlight(screen);
    auto& reveal = card.addComponent<ResultReveal>();
    reveal.mayShow = std::move(mayShow);
    const engine::Label* balance = header.balance;
    // The label is read when the card is shown, not now, so it must outlive the reveal.
    reveal.onShown = [&flight, &amount, balance] {
        if (balance)
            flight.celebrate(centreOf(amount.gameObject()), centreOf(balance->gameObject()), prizeShownIn(amount.text));
    };
    if (header.display)
        header.display->addHold([&reveal, &flight] { return reveal.pending() || flight.holding(); });
    return reveal;
}

void celebrateRise(
    engine::GameObject& screen, engine::GameObject& card, const engine::Label& text, const kit::Header& header)
{
    CoinFlight& flight = addCoinFlight(screen);
    auto& rise = card.addComponent<BalanceRise>();
    const engine::Label* balance = header.balance;
    // The count comes from the rise itself; the label only gives the place the coins start from.
    rise.onRise = [&flight, &text, balance](int coins) {
        if (balance)
            flight.celebrate(centreOf(text.gameObject()), centreOf(balance->gameObject()), coins);
    };
    if (header.display)
        header.display->addHold([&rise, &flight] { return rise.waiting() || flight.holding(); });
}
