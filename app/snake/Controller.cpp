#include "app/snake/Controller.h"

#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/ui/EventSystem.h"

using Utils::IntVector2;

namespace {

IntVector2 turnedLeft(IntVector2 d)
{
    return { -d.y, d.x }; // up -> left, left -> down, down -> right, right -> up
}

IntVector2 turnedRight(IntVector2 d)
{
    return { d.y, -d.x }; // up -> right, right -> down, down -> left, left -> up
}

} // namespace

IntVector2 Controller::NextDirection()
{
    if (queue.empty())
        return _lastDirection;
    const IntVector2 next = queue.front();
    queue.pop_front();
    return next;
}

void Controller::Reset()
{
    queue.clear();
    Enqueue(IntVector2::up());
}

void Controller::Enqueue(IntVector2 direction)
{
    queue.push_back(direction);
    _lastDirection = direction;
}

void Controller::update()
{
    const engine::Input& in = input();
    using engine::Key;
    // One key a frame at most; a refused key lets the later ones be tried.
    if (in.keyDown(Key::Up) && LastDirection() != IntVector2::down())
        Enqueue(IntVector2::up());
    else if (in.keyDown(Key::Down) && LastDirection() != IntVector2::up())
        Enqueue(IntVector2::down());
    else if (in.keyDown(Key::Left) && LastDirection() != IntVector2::right())
        Enqueue(IntVector2::left());
    else if (in.keyDown(Key::Right) && LastDirection() != IntVector2::left())
        Enqueue(IntVector2::right());

    // A press on Play Again (or any button) is the button's: it must not
    // also turn the snake that the button starts.
    const auto* events = scene().service<engine::ui::EventSystem>();
    if (in.pointerDown() && !(events && events->pressTaken())) {
        const auto half = static_cast<float>(in.screenWidth() / 2);
        const float x = in.pointerDownPosition().x;
        Enqueue(x < half ? turnedLeft(LastDirection()) : turnedRight(LastDirection()));
    }
}
