#pragma once

#include "engine/Component.h"
#include "engine/Task.h"
#include "engine/Widgets.h"

#include <functional>
#include <string>

// The home screen: the balance in coins and in rupees, redrawn from the player
// state every frame, the operators' line of text, and the share flow that
// hands the backend's share text to the player.
class Home : public engine::Component {
public:
    static inline Home* h = nullptr;
    // Sent with the share text, where a share sheet takes them.
    static constexpr const char* kShareSubject = "Zorvane";
    static constexpr const char* kShareTitle = "Share your high score";
    // How long the screen's note about the share stays up.
    static constexpr double kNoteSeconds = 4;

    engine::Button* shareButton = nullptr;
    engine::Label* myTotalCoin = nullptr;
    engine::Label* myTotalRupees = nullptr;
    // The operators' line of text; the top-text answer replaces its text.
    engine::Label* TopTextLabel = nullptr;
    // Where the screen tells the player what became of the share text (on
    // this desktop: that it was copied); hidden until then.
    engine::Label* shareNote = nullptr;
    // What shows and hides with the note, when not only the label.
    engine::GameObject* shareNotePanel = nullptr;

    // What the flow hands over: the backend's share text, then the player's
    // own referral code, which a friend enters on the share screen.
    static std::string inviteText(const std::string& shareText, const std::string& ownCode);

    void ShareText();
    // The same flow, from a button on another screen: the word about what
    // became of the text goes to `tellPlayer`, where the player is.
    using NoteSink = std::function<void(const std::string& note)>;
    void ShareText(NoteSink tellPlayer);
    engine::Task ShareTextInAnroid();

    bool sharing() const { return isProcessing; }

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onApplicationFocus(bool focus) override;
    void onDestroy() override;

private:
    void showNote(const std::string& text);
    engine::Task share(NoteSink tellPlayer);

    bool isFocus = false;
    bool isProcessing = false;
    engine::TaskHandle note_ {};
};

// The balance as the home screen shows it.
std::string coinsText(float coins);
std::string rupeesText(float coins);
