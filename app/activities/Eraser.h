#pragma once

#include "engine/Component.h"

// One rub on the scratch card. Copies of the card's eraser template are
// placed at the top level of the scene, in front of the card's cover: depth
// says how far in front (the scene's layout has no z of its own).
struct Eraser : engine::Cloneable<Eraser> {
    float depth = 0;
};
