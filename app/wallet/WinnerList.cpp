#include "app/wallet/WinnerList.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"

void WinnerList::start()
{
    if (!parent || !rowTemplate) {
        log().info("WinnerList: no row container or row template; no rows are made");
        return;
    }
    for (int i = 0; i < kRows; ++i) {
        engine::GameObject& row = scene().clone(*rowTemplate, parent);
        // The template may wait hidden in the scene; its copies are the list.
        row.setActive(true);
    }
}
