#include "app/core/FreshOnOpen.h"

#include "app/backend/Web.h"

#include "engine/GameObject.h"

void FreshOnOpen::awake()
{
    skipNextEnable_ = gameObject().activeInHierarchy();
}

void FreshOnOpen::onEnable()
{
    if (skipNextEnable_) {
        skipNextEnable_ = false;
        return;
    }
    if (!Web::w)
        return;
    for (const auto& read : reads)
        read(*Web::w);
}
