/*
 * Builds styled widgets as child objects placed by a centre and a size. The widget helpers start
 * from the bare placed object, add their components and return the part a screen goes on to use;
 * the header and the message card are put together from those helpers. Children made later lie
 * over earlier ones, so the order of calls matters wherever parts overlap.
 */
#include "app/scene/SceneKit.h"

#include "app/scene/BalanceDisplay.h"

#include <algorithm>

namespace kit {

using engine::GameObject;

GameObject& node(GameObject& parent, std::string name, Box box)
{
    GameObject& object = parent.createChild(std::move(name));
    object.layout.position = { box.x, box.y };
    object.layout.size = { box.width, box.height };
    return object;
}

engine::Label& label(GameObject& parent, std::string name, std::string text, Box box, float fontSize, engine::Color color)
{
    auto& widget = node(parent, std::move(name), box).addComponent<engine::Label>();
    widget.text = std::move(text);
    widget.fontSize = fontSize;
    widget.color = color;
    return widget;
}

engine::Image& image(GameObject& parent, std::string name, std::string picture, Box box)
{
    auto& widget = node(parent, std::move(name), box).addComponent<engine::Image>();
    widget.picture = std::move(picture);
    return widget;
}

GameObject& panel(GameObject& parent, std::string name, engine::Color color, Box box, bool shown)
{
    GameObject& object = node(parent, std::move(name), box);
    object.addComponent<engine::Panel>().color = color;
    object.setActive(shown);
    return object;
}

GameObject& card(GameObject& parent, std::string name, Box box, bool shown)
{
    GameObject& object = node(parent, std::move(name), box);
    auto& look = object.addComponent<engine::Panel>();
    look.color = style::kCard;
    look.picture = style::kCardPicture;
    object.setActive(shown);
    return object;
}

// The caption follows the button's height: at 130 high it is lifted by 3.9 and its size is capped
// at 54.6, or at the style's button size if that is smaller. Its width stays 24 short of the
// button's, 12 on each side.
engine::Button& button(GameObject& parent, const std::string& name, std::string caption, Box box,
    std::function<void()> onClick, ButtonKind kind)
{
    GameObject& object = node(parent, name, box);
    object.addComponent<engine::Image>().picture
        = kind == ButtonKind::Primary ? style::kButtonPicture : style::kSecondaryButtonPicture;
    auto& widget = object.addComponent<engine::Button>();
    widget.addListener(std::move(onClick));
    // A little above the middle: the lip takes the bottom of the picture.
    auto& text = label(object, name + "Text", std::move(caption), { 0, box.height * 0.03f, box.width - 24, box.height },
        std::min(style::kButtonTextSize, box.height * 0.42f), kind == ButtonKind::Primary ? style::kDarkText : style::kText);
    text.bold = true;
    return widget;
}

engine::InputField& inputField(GameObject& parent, std::string name, std::string placeholder,
    engine::InputField::Content content, std::size_t characterLimit, Box box)
{
    GameObject& object = node(parent, std::move(name), box);
    auto& look = object.addComponent<engine::Panel>();
    look.color = style::kCard;
    look.picture = style::kFieldPicture;
    auto& field = object.addComponent<engine::InputField>();
    field.placeholder = std::move(placeholder);
    field.content = content;
    field.characterLimit = characterLimit;
    return field;
}

engine::Toggle& toggle(GameObject& parent, const std::string& name, std::string caption, Box box)
{
    GameObject& object = node(parent, name, box);
    auto& widget = object.addComponent<engine::Toggle>();
    // The box takes the left square of the rectangle; the caption the rest.
    const float side = std::min(box.width, box.height);
    // In a 600 x 80 box the square covers -300 to -220; the caption, 520 wide and centred at 40,
    // covers -220 to 300.
    auto& text = label(object, name + "Text", std::move(caption), { side / 2, 0, box.width - side, box.height },
        style::kCaptionSize, style::kText);
    text.align = engine::TextAlign::Left;
    return widget;
}

void screenBackground(GameObject& screen)
{
    // An existing panel is restyled rather than joined by a second one, so calling this twice
    // still leaves one background.
    auto* background = screen.getComponent<engine::Panel>();
    if (!background)
        background = &screen.addComponent<engine::Panel>();
    background->color = engine::Color::white();
    background->picture = style::kBackgroundPicture;
}

// Lays the parts out downwards from the screen's top edge at 960. onBack is used only when Back is
// asked for and is otherwise dropped.
Header header(GameObject& screen, const std::string& prefix, std::string title, std::function<void()> onBack,
    HeaderParts parts)
{
    Header out;
    const float top = kScreenTop;
    // Centred at 830 and 340 high, the bar runs from 660, exactly kContentTop, to 1000, which is
    // 40 beyond the top edge.
    image(screen, prefix + "HeaderBar", style::kHeaderPicture, { 0, top - kHeaderHeight / 2 + 20, kScreenWidth, kHeaderHeight + 40 });
    // With Back, which covers -510 to -310, the title moves 60 to the right and covers -260 to
    // 380; centred, its box would reach -320 and overlap the button.
    out.title = &label(screen, prefix + "Title", std::move(title), { parts.back ? 60.f : 0.f, top - 90, 640, 110 },
        style::kTitleSize, style::kGold);
    out.title->bold = true;
    if (parts.back)
        out.back = &button(screen, prefix + "BackButton", "Back", { -410, top - 90, 200, 100 }, std::move(onBack),
            ButtonKind::Secondary);

    const float row = top - 215;
    // Two pills of 460 at -235 and 235 cover -465 to -5 and 5 to 465, leaving a gap of 10; a lone
    // balance sits in the middle.
    const float pillX = parts.turns ? -235.f : 0.f;
    if (parts.balance) {
        image(screen, prefix + "BalancePill", style::kPillPicture, { pillX, row, 460, 100 });
        // The coin's right edge is at pillX - 132 and the number's box begins at pillX - 120, so
        // they stay 12 apart wherever the pill sits.
        image(screen, prefix + "CoinIcon", style::kCoinPicture, { pillX - 170, row, 76, 76 });
        // The number the screen's controller writes, which scripts and tests
        // read; not drawn.
        out.coins = &label(screen, prefix + "TotalCoin", "0", { pillX + 50, row, 340, 90 }, style::kBalanceSize,
            engine::Color::clear());
        // What the player sees: left-aligned right beside the coin, so the
        // two read as one, counting up when the balance rises.
        engine::Label& shown = label(screen, prefix + "Balance", "0", { pillX + 50, row, 340, 90 }, style::kBalanceSize, style::kText);
        shown.align = engine::TextAlign::Left;
        shown.bold = true;
        shown.gameObject().addComponent<engine::AudioSource>().clip = BalanceDisplay::kCoinClip;
        out.balance = &shown;
        out.display = &shown.gameObject().addComponent<BalanceDisplay>();
    }
    if (parts.turns) {
        image(screen, prefix + "TurnsPill", style::kPillPicture, { 235, row, 460, 100 });
        out.turns = &label(screen, prefix + "ChancesLeft", "0 Chances Left", { 235, row, 420, 90 }, style::kCaptionSize, style::kGold);
        out.turns->bold = true;
    }
    return out;
}

// Everything hangs under the dim layer, so switching the root on or off shows or hides the whole
// card. The text starts empty for the caller to fill in.
MessageCard messageCard(GameObject& screen, const std::string& name, std::string heading, std::string okCaption,
    std::function<void(GameObject& root)> onOk)
{
    MessageCard box;
    box.root = &panel(screen, name, style::kDim, { 0, 0, kScreenWidth, kScreenHeight }, false);
    GameObject& body = card(*box.root, name + "Card", { 0, 0, 880, 660 });
    box.heading = &label(body, name + "Heading", std::move(heading), { 0, 200, 800, 100 }, style::kHeadingSize, style::kDarkText);
    box.heading->bold = true;
    box.text = &label(body, name + "Text", "", { 0, 40, 800, 170 }, 72, style::kDarkText);
    box.text->bold = true;
    // The root pointer is copied because box itself is local to this call. onOk must hold a
    // function: calling an empty one throws std::bad_function_call when OK is pressed.
    box.ok = &button(body, name + "OkButton", std::move(okCaption), { 0, -190, 420, 130 },
        [root = box.root, onOk = std::move(onOk)] { onOk(*root); });
    return box;
}

} // namespace kit
