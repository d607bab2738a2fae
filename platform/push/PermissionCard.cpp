/*
 * Builds the permission prompt out of scene objects: a veil over the canvas, a card on it, two
 * texts and two buttons. Both buttons run the same decision, which destroys the root object and
 * then passes true or false to the handler. The script operations added at the end look the card
 * up by name when called and click those same buttons, so a scripted answer takes the player's
 * path. Listeners and operations hold the scene by reference and must not run after it is gone.
 */
#include "platform/push/PermissionCard.h"

#include "engine/Canvas.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <memory>

namespace platform {
namespace {

using engine::Color;
using engine::GameObject;

GameObject& placed(GameObject& object, float x, float y, float width, float height)
{
    object.layout.position = { x, y };
    object.layout.size = { width, height };
    return object;
}

engine::Label& text(GameObject& parent, std::string name, std::string words, float y, float height, float size,
    bool bold)
{
    GameObject& object = placed(parent.createChild(std::move(name)), 0, y, 720, height);
    auto& label = object.addComponent<engine::Label>();
    label.text = std::move(words);
    label.fontSize = size;
    label.bold = bold;
    label.color = Color::rgb(28, 30, 48);
    return label;
}

engine::Button& choice(GameObject& card, std::string name, std::string caption, float x, Color colour,
    Color captionColour)
{
    // name is copied here, not moved, because the caption's name is made from it twice more below.
    GameObject& object = placed(card.createChild(name), x, -150, 300, 110);
    object.addComponent<engine::Panel>().color = colour;
    auto& button = object.addComponent<engine::Button>();
    auto& label = text(object, name + "Text", std::move(caption), 0, 110, 42, true);
    label.color = captionColour;
    // text() gives its object the card's text width of 720, so the caption is cut back to the
    // button's own size. The lookup depends on the name passed to text() above.
    object.findChild(name + "Text")->layout.size = { 300, 110 };
    return button;
}

} // namespace

GameObject& showPermissionCard(engine::Scene& scene, PushService::PromptHandler answer)
{
    GameObject& root = scene.createObject(kPermissionCardName);
    root.layout.size = { engine::Canvas::kWidth, engine::Canvas::kHeight };
    // A light veil: the prompt is the system's, over whatever screen is up.
    root.addComponent<engine::Panel>().color = Color::rgb(0, 0, 0, 110);

    GameObject& card = placed(root.createChild("PushPermissionCard"), 0, 0, 800, 480);
    card.addComponent<engine::Panel>().color = Color::rgb(250, 250, 252);
    GameObject& bar = placed(card.createChild("PushPermissionBar"), 0, 225, 800, 30);
    bar.addComponent<engine::Panel>().color = Color::rgb(66, 133, 244);
    text(card, "PushPermissionTitle", "Allow Zorvane to send you notifications?", 120, 120, 46, true);
    text(card, "PushPermissionText", "Hear about new coins, rewards and payouts.", 20, 80, 36, false);

    // decide is copied into two listeners; through the shared pointer both copies use one handler.
    auto shared = std::make_shared<PushService::PromptHandler>(std::move(answer));
    auto decide = [&scene, &root, shared](bool accepted) {
        // The first answer wins: a further press on a destroyed card ends here and does not reach
        // the handler.
        if (root.destroyed())
            return;
        scene.destroy(root);
        // Calling an empty std::function throws, so without a handler the card just goes away.
        if (*shared)
            (*shared)(accepted);
    };
    engine::Button& notNow
        = choice(card, "PushNotNowButton", "Not now", -190, Color::rgb(232, 234, 240), Color::rgb(28, 30, 48));
    notNow.addListener([decide] { decide(false); });
    engine::Button& allow
        = choice(card, "PushAllowButton", "Allow", 190, Color::rgb(66, 133, 244), Color::rgb(255, 255, 255));
    allow.addListener([decide] { decide(true); });

    // A script answers as a player would: by pressing one of the buttons.
    // Once the card is gone they answer nothing.
    auto press = [&scene](const char* button) {
        // Holds the button's name, not the button, since a script may call this after the card has
        // gone. The name is a string literal, so the pointer stays valid.
        return [&scene, button] {
            if (GameObject* shown = scene.find(kPermissionCardName)) {
                if (GameObject* found = shown->findChild(button); found && !shown->destroyed())
                    found->getComponent<engine::Button>()->click();
            }
        };
    };
    scene.commands().addOperation(kPermissionCardName, "Allow", press("PushAllowButton"));
    scene.commands().addOperation(kPermissionCardName, "NotNow", press("PushNotNowButton"));
    return root;
}

} // namespace platform
