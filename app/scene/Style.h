#pragma once

// The app's one look: navy screens, gold accents, white rounded cards with a
// soft shadow, gold buttons with a darker lip. Every screen builds with the
// helpers in SceneKit.h, which take their colours and pictures from here.

#include "engine/Widgets.h"

namespace engine::draw {
class PictureRegistry;
}

namespace style {

using engine::Color;

// Colours.
inline constexpr Color kNavy = Color::rgb(20, 28, 70);          // screen background
inline constexpr Color kNavyLight = Color::rgb(38, 52, 118);    // header bar, secondary buttons
inline constexpr Color kGold = Color::rgb(255, 198, 41);        // titles, accents, primary buttons
inline constexpr Color kGoldDark = Color::rgb(190, 128, 12);    // the gold's lip and outline
inline constexpr Color kCard = Color::rgb(255, 255, 255);       // cards: opaque
inline constexpr Color kText = Color::rgb(255, 255, 255);       // on navy
inline constexpr Color kDarkText = Color::rgb(24, 30, 66);      // on cards and gold
inline constexpr Color kMutedText = Color::rgb(190, 198, 230);  // captions on navy
inline constexpr Color kDim = Color::rgb(6, 10, 30, 215);       // the layer under a message card
inline constexpr Color kCorrect = Color::rgb(70, 200, 110);     // a right answer's tint
inline constexpr Color kWrong = Color::rgb(235, 80, 80);        // a wrong answer's tint

// Text sizes, canvas units (the canvas is 1080 x 1920).
inline constexpr float kTitleSize = 64;
inline constexpr float kHeadingSize = 56;
inline constexpr float kBodySize = 44;
inline constexpr float kCaptionSize = 38;
inline constexpr float kButtonTextSize = 46;
inline constexpr float kBalanceSize = 56;

// Pictures (registered by registerStylePictures).
inline constexpr const char* kBackgroundPicture = "style/background"; // navy, lighter at the top
inline constexpr const char* kButtonPicture = "style/button";         // gold; tint it for another colour
inline constexpr const char* kSecondaryButtonPicture = "style/button-secondary"; // navy-light with a gold edge
inline constexpr const char* kCardPicture = "style/card";             // white, rounded, shadowed
inline constexpr const char* kFieldPicture = "style/field";           // a text field's box
inline constexpr const char* kHeaderPicture = "style/header";         // the bar at the top of a screen
inline constexpr const char* kPillPicture = "style/pill";             // the balance's rounded backing
inline constexpr const char* kCoinPicture = "style/coin";
inline constexpr const char* kSparkPicture = "style/spark"; // a four-pointed glint, for a big prize

// Registers the style's pictures; a second call changes nothing.
void registerStylePictures(engine::draw::PictureRegistry& pictures);

} // namespace style
