#pragma once

#include "engine/Vec2.h"

namespace engine {
class GameObject;
class Scene;
struct Button;
struct InputField;
struct Toggle;
} // namespace engine

namespace engine::ui {

// Turns the primary pointer and typed text into widget events, as a phone's
// UI toolkit does: a press on a button shows it pressed, a release over the
// same button clicks it; a tap on a toggle flips it; a tap on an input field
// focuses it and typed text and backspace go to the focused field.
//
// The pointer hits the topmost drawn thing under it (scene order, active
// objects only): a panel, image, raw image, button, input field or toggle.
// Labels and fully transparent graphics let the pointer through. From the
// thing hit, the event goes to the nearest object up the parent chain that has
// a button, input field or toggle, so a picture or panel inside a button
// presses the button, while a panel over a button shields it.
class EventSystem {
public:
    explicit EventSystem(Scene& scene);

    // Makes an event system that the scene owns and runs once per frame,
    // right after input is sampled (before any component ticks). It is also
    // provided as a scene service.
    static EventSystem& install(Scene& scene);

    // One frame of pointer and text handling. install() calls this itself.
    void process();

    // The object whose widget a pointer at this window pixel would reach, or
    // null. Uses the screen size that Input reports as the window size.
    GameObject* hitTest(Vec2 windowPixel) const;

    InputField* focusedField() const { return focused_; }
    Button* pressedButton() const { return pressed_; }
    // Whether this frame's pointer press landed on a button, a field or a
    // toggle: such a press is theirs, and game controls leave it alone.
    bool pressTaken() const { return pressTaken_; }
    // Forgets the press under way, so its release clicks nothing: a finger
    // that drags a list is not tapping what it started on.
    void cancelPress();

private:
    struct Reached {
        GameObject* object = nullptr;
        Button* button = nullptr;
        InputField* field = nullptr;
        Toggle* toggle = nullptr;
    };
    Reached reach(Vec2 windowPixel) const;
    void forgetVanished();
    void pointerWentDown(Vec2 at);
    void pointerWentUp(Vec2 at);
    void focus(InputField* field);

    Scene& scene_;
    Button* pressed_ = nullptr;
    Toggle* pressedToggle_ = nullptr;
    GameObject* pressedObject_ = nullptr;
    InputField* focused_ = nullptr;
    bool pressTaken_ = false;
};

} // namespace engine::ui
