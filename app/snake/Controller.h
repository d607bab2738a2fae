#pragma once

#include "app/snake/IntVector2.h"
#include "engine/Component.h"

#include <list>

// Turns arrow keys and pointer presses into a queue of directions, one used
// per game step. A press on the left half of the screen turns the snake to
// its left, on the right half to its right.
class Controller : public engine::Component {
public:
    // The newest queued direction, or the last one used when none is queued:
    // every input is judged against what the snake will do after the queue.
    Utils::IntVector2 LastDirection() const { return queue.empty() ? _lastDirection : queue.back(); }
    // The oldest queued direction, or the last one again when none is queued.
    Utils::IntVector2 NextDirection();
    // The queue becomes [up].
    void Reset();

    const std::list<Utils::IntVector2>& Queue() const { return queue; }

protected:
    void start() override { Reset(); }
    void update() override;

private:
    void Enqueue(Utils::IntVector2 direction);

    Utils::IntVector2 _lastDirection = Utils::IntVector2::up();
    std::list<Utils::IntVector2> queue;
};
