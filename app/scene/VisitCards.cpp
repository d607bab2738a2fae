/*
 * Deactivates the listed cards on enabling and on disabling alike; null entries are skipped.
 */
#include "app/scene/VisitCards.h"

#include "engine/GameObject.h"

void VisitCards::onEnable()
{
    takeDown();
}

void VisitCards::onDisable()
{
    takeDown();
}

void VisitCards::takeDown()
{
    for (engine::GameObject* card : cards) {
        if (card)
            card->setActive(false);
    }
}
