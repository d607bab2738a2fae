/*
 * Checks Escape on each update and runs leave if set.
 */
#include "app/scene/BackKeyLeaves.h"

#include "engine/Input.h"

void BackKeyLeaves::update()
{
    if (leave && input().keyDown(engine::Key::Escape))
        leave();
}
