#pragma once

// The one set of helpers that every screen is built with, in canvas units
// (1080 x 1920, origin at the centre, y up). They carry the app's style
// (Style.h): a screen built from them looks like the rest of the game.

#include "app/scene/Style.h"

#include "engine/GameObject.h"
#include "engine/Widgets.h"

#include <functional>
#include <string>

class BalanceDisplay;

namespace kit {

// Where an object sits: its centre relative to its parent's, and its size.
struct Box {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

inline constexpr float kScreenWidth = 1080;
inline constexpr float kScreenHeight = 1920;
inline constexpr float kScreenTop = kScreenHeight / 2;
// The header takes the top of an activity screen; content goes below.
inline constexpr float kHeaderHeight = 300;
inline constexpr float kContentTop = kScreenTop - kHeaderHeight;

// A bare object with a place.
engine::GameObject& node(engine::GameObject& parent, std::string name, Box box);

engine::Label& label(engine::GameObject& parent, std::string name, std::string text, Box box,
    float fontSize = style::kBodySize, engine::Color color = style::kText);
engine::Image& image(engine::GameObject& parent, std::string name, std::string picture, Box box);
// A plain coloured rectangle (dims, boards); hidden when shown is false.
engine::GameObject& panel(engine::GameObject& parent, std::string name, engine::Color color, Box box, bool shown = true);
// A white rounded card with a shadow, opaque.
engine::GameObject& card(engine::GameObject& parent, std::string name, Box box, bool shown = true);

enum class ButtonKind {
    Primary,   // gold: the screen's main action
    Secondary, // navy with a gold edge: Back, Menu, Stop
};
// A button with its caption on it, the caption object named name + "Text".
engine::Button& button(engine::GameObject& parent, const std::string& name, std::string caption, Box box,
    std::function<void()> onClick, ButtonKind kind = ButtonKind::Primary);
engine::InputField& inputField(engine::GameObject& parent, std::string name, std::string placeholder,
    engine::InputField::Content content, std::size_t characterLimit, Box box);
// A check box with its caption beside it, the caption named name + "Text".
engine::Toggle& toggle(engine::GameObject& parent, const std::string& name, std::string caption, Box box);

// Gives a full-canvas screen root the style's background (and a Panel if it
// has none, so that what lies under the screen does not show through).
void screenBackground(engine::GameObject& screen);

// The bar at the top of an activity screen: the title, Back on the left, and
// below them the balance (the coin picture and the number side by side) and,
// for an activity with turns, the turns left. Objects are named after the
// prefix: <prefix>Title, <prefix>BackButton, <prefix>CoinIcon,
// <prefix>TotalCoin, <prefix>ChancesLeft.
struct Header {
    engine::Label* title = nullptr;
    engine::Button* back = nullptr; // null without Back
    engine::Label* coins = nullptr; // null without a balance
    engine::Label* balance = nullptr; // the drawn balance; null without one
    BalanceDisplay* display = nullptr; // what counts it up
    engine::Label* turns = nullptr; // null without turns
};
struct HeaderParts {
    bool balance = true;
    bool turns = false;
    bool back = true; // the app's home screen has none
};
Header header(engine::GameObject& screen, const std::string& prefix, std::string title, std::function<void()> onBack,
    HeaderParts parts);

// A message over a whole screen: an opaque card on a dimmed layer that takes
// every pointer press inside the screen, so nothing under it reacts. Hidden
// until shown; build it after the screen's other parts so that it lies over
// all of them. Objects: <name> (the layer, root), <name>Card,
// <name>Heading, <name>Text, <name>OkButton.
struct MessageCard {
    engine::GameObject* root = nullptr;
    engine::Label* heading = nullptr;
    engine::Label* text = nullptr;
    engine::Button* ok = nullptr;
};
MessageCard messageCard(engine::GameObject& screen, const std::string& name, std::string heading, std::string okCaption,
    std::function<void(engine::GameObject& root)> onOk);

} // namespace kit
