#pragma once

#include "engine/Vec2.h"

#include <array>
#include <string>
#include <vector>

namespace engine {

enum class Key { Up, Down, Left, Right, Escape, Return, Backspace, Count };

// Input state of one frame. A platform feeds events between frames; the scene
// samples them at the start of a frame, so "went down this frame" holds for
// exactly one frame.
class Input {
public:
    // Fed by the platform.
    void keyEvent(Key key, bool down);
    void pointerEvent(float x, float y, bool down);
    void pointerMove(float x, float y);
    void textEvent(const std::string& utf8);
    // Mouse wheel notches; positive when rolled away from the user.
    void wheelEvent(float notches);
    void setScreenSize(int width, int height);

    // Called by the scene at the start of a frame.
    void sample();

    // Something over the scene took the key (an ad on screen takes the back
    // key): the rest of this frame does not see it, nor do later frames
    // until it has been released.
    void swallow(Key key);

    bool key(Key key) const { return held_[index(key)]; }
    bool keyDown(Key key) const { return down_[index(key)]; }
    bool keyUp(Key key) const { return up_[index(key)]; }

    // The primary pointer (mouse or first touch), in window pixels from the
    // top left corner.
    bool pointerDown() const { return pointerDown_; }
    bool pointerUp() const { return pointerUp_; }
    bool pointerHeld() const { return pointerHeld_; }
    Vec2 pointerPosition() const { return pointer_; }
    // Where the pointer went down and came up this frame, when it did.
    Vec2 pointerDownPosition() const { return pointerDownAt_; }
    Vec2 pointerUpPosition() const { return pointerUpAt_; }

    // Wheel notches rolled this frame, positive away from the user.
    float wheel() const { return wheel_; }
    // Text typed this frame (UTF-8).
    const std::string& text() const { return text_; }

    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }

private:
    static std::size_t index(Key key) { return static_cast<std::size_t>(key); }

    struct Event {
        enum class Kind { Key, Pointer, Move } kind;
        Key key;
        bool down;
        Vec2 at;
    };

    std::vector<Event> pending_;
    std::string pendingText_;
    float pendingWheel_ = 0;
    float wheel_ = 0;
    static constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);
    std::array<bool, kKeys> held_ {};
    std::array<bool, kKeys> down_ {};
    std::array<bool, kKeys> up_ {};
    std::array<bool, kKeys> swallowed_ {};
    bool pointerDown_ = false;
    bool pointerUp_ = false;
    bool pointerHeld_ = false;
    Vec2 pointer_;
    Vec2 pointerDownAt_;
    Vec2 pointerUpAt_;
    std::string text_;
    int screenWidth_ = 540;
    int screenHeight_ = 960;
};

} // namespace engine
