#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Widgets.h"

#include <string>

// Lets any button start the home screen's share flow, and tells the player
// on this button's own screen what became of the text (on this desktop: that
// it was copied), where the home screen's note would go unseen.
class ShareBtn : public engine::Component {
public:
    // How long the note stays up.
    static constexpr double kNoteSeconds = 4;

    // Where the note goes; without one, on the home screen.
    engine::Label* note = nullptr;
    // What shows and hides with the note, when not only the label.
    engine::GameObject* notePanel = nullptr;

    void Share();

protected:
    // A note left up when its screen closed would greet the next visit.
    void onDisable() override;

private:
    void showNote(const std::string& text);
    engine::TaskHandle hideNote_ {};
};
