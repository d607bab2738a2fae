/*
 * Asks for the visibility switch at start and applies the answer in checkObj, which then requests
 * the top banner, so that request follows the switch's answer.
 */
#include "app/home/objHideManager.h"

#include "app/backend/Web.h"

#include "engine/GameObject.h"
#include "engine/Log.h"

void objHideManager::awake()
{
    o = this;
    Web::screens.visibility.set(this, [this](const std::string& body) { checkObj(body); });
}

void objHideManager::onDestroy()
{
    Web::screens.visibility.clear(this);
    if (o == this)
        o = nullptr;
}

void objHideManager::start()
{
    if (Web::w)
        Web::w->FetchobjManager();
    else
        log().info("objHideManager: Web is missing; the visibility switch is not asked for");
}

void objHideManager::checkObj(const std::string& s)
{
    // The whole body must equal "1"; "0" or "1" with a trailing line break leaves the objects
    // alone, and isshow is not reset here.
    if (s == "1") {
        isshow = true;
        for (engine::GameObject* object : objLists) {
            if (object)
                object->setActive(true);
        }
        if (Snake)
            Snake->setActive(false);
        if (rupee)
            rupee->text = "Total Rupees";
    }
    if (Web::w)
        Web::w->FetchTopBannerImage();
}
