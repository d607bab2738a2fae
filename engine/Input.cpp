/*
 * Queues platform events in arrival order, then sample() replays them into the state the queries
 * read. Held flags and pointer positions carry over between frames, while edges, text and wheel
 * travel are rebuilt. swallow() edits that sampled state directly.
 */
#include "engine/Input.h"

namespace engine {

void Input::keyEvent(Key key, bool down)
{
    // Count is one past the last real key, so it would index outside the arrays.
    if (key == Key::Count)
        return;
    pending_.push_back(Event { Event::Kind::Key, key, down, {} });
}

void Input::pointerEvent(float x, float y, bool down)
{
    pending_.push_back(Event { Event::Kind::Pointer, Key::Count, down, { x, y } });
}

void Input::pointerMove(float x, float y)
{
    pending_.push_back(Event { Event::Kind::Move, Key::Count, false, { x, y } });
}

void Input::textEvent(const std::string& utf8)
{
    pendingText_ += utf8;
}

void Input::wheelEvent(float notches)
{
    pendingWheel_ += notches;
}

void Input::setScreenSize(int width, int height)
{
    screenWidth_ = width;
    screenHeight_ = height;
}

void Input::sample()
{
    down_.fill(false);
    up_.fill(false);
    pointerDown_ = false;
    pointerUp_ = false;
    text_.swap(pendingText_);
    pendingText_.clear();
    wheel_ = pendingWheel_;
    pendingWheel_ = 0;

    for (const Event& event : pending_) {
        switch (event.kind) {
        case Event::Kind::Key: {
            std::size_t i = index(event.key);
            // Repeated presses keep the key swallowed; its release lifts that but is dropped too,
            // so keyUp stays false.
            if (swallowed_[i]) {
                swallowed_[i] = event.down;
                continue;
            }
            // Testing held_ filters repeats: down, down, up in one batch sets down_ and up_ once
            // each and leaves held_ false.
            if (event.down && !held_[i])
                down_[i] = true;
            if (!event.down && held_[i])
                up_[i] = true;
            held_[i] = event.down;
            break;
        }
        case Event::Kind::Pointer:
            pointer_ = event.at;
            if (event.down && !pointerHeld_) {
                pointerDown_ = true;
                pointerDownAt_ = event.at;
            }
            if (!event.down && pointerHeld_) {
                pointerUp_ = true;
                pointerUpAt_ = event.at;
            }
            pointerHeld_ = event.down;
            break;
        case Event::Kind::Move:
            pointer_ = event.at;
            break;
        }
    }
    pending_.clear();
}

void Input::swallow(Key key)
{
    if (key == Key::Count)
        return;
    const std::size_t i = index(key);
    // Marking a key that is already up would hide its whole next press.
    swallowed_[i] = held_[i];
    held_[i] = false;
    down_[i] = false;
    up_[i] = false;
}

} // namespace engine
