/*
 * Fades a card's whole object tree by scaling the alpha of its drawn colours. Enabling records
 * those alphas and draws nothing, updates then wait for the gate and raise the opacity, and
 * disabling restores the recorded alphas.
 */
#include "app/scene/ResultReveal.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Widgets.h"

#include <algorithm>

void ResultReveal::collect()
{
    // Pointers go straight into the components, so those found here must outlive the fade.
    faded_.clear();
    std::vector<engine::GameObject*> pending { &gameObject() };
    while (!pending.empty()) {
        engine::GameObject* object = pending.back();
        pending.pop_back();
        auto keep = [&](engine::Color& colour) { faded_.push_back({ &colour, colour.a }); };
        if (auto* panel = object->getComponent<engine::Panel>())
            keep(panel->color);
        if (auto* image = object->getComponent<engine::Image>())
            keep(image->tint);
        if (auto* raw = object->getComponent<engine::RawImage>())
            keep(raw->tint);
        if (auto* label = object->getComponent<engine::Label>())
            keep(label->color);
        for (engine::GameObject* child : object->children())
            pending.push_back(child);
    }
}

void ResultReveal::setOpacity(float opacity)
{
    opacity_ = opacity;
    for (const Faded& item : faded_)
        item.colour->a = item.alpha * opacity;
}

void ResultReveal::onEnable()
{
    live_ = true;
    // Has to come before the alphas are zeroed, or zero would be recorded as the full value.
    collect();
    waiting_ = true;
    setOpacity(0);
    update();
}

void ResultReveal::onDisable()
{
    // Hidden half drawn, the card keeps its own colours for the next time.
    setOpacity(1);
    live_ = false;
    waiting_ = false;
}

void ResultReveal::update()
{
    if (waiting_) {
        if (mayShow && !mayShow())
            return;
        waiting_ = false;
        // Runs once per enabling, at opacity 0; the fade starts with the next update.
        if (onShown)
            onShown();
    } else if (opacity_ < 1) {
        // A 0.03 s frame adds 0.2, so the fade takes about five.
        setOpacity(std::min(1.f, opacity_ + time().deltaTime() / static_cast<float>(kFadeSeconds)));
    }
}
