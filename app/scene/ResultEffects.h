#pragma once

#include "app/scene/SceneKit.h"

#include <functional>
#include <string>

class ResultReveal;

// A result card that is felt: it appears once mayShow allows it (at once
// without one) and fades in; then the prize it shows (the first number in
// `amount`) flies as coins into the header's balance, which counts up as
// they land, with a burst of glints around a big prize.
ResultReveal& celebrateResult(engine::GameObject& screen, engine::GameObject& card, const engine::Label& amount,
    const kit::Header& header, std::function<bool()> mayShow = {});

// A card that names no amount (the server decides it): once it is up and
// the balance rises, the rise flies as coins from the card's text into the
// header's balance, which waits for them, then counts up.
void celebrateRise(
    engine::GameObject& screen, engine::GameObject& card, const engine::Label& text, const kit::Header& header);

// The first whole number in a text ("You Won 25" gives 25); 0 with none.
int prizeShownIn(const std::string& text);
