/*
 * Ties a card to its own picture and button in awake, and sends a tap to Web with the card's
 * number and link.
 */
#include "app/home/TaskCard.h"

#include "app/backend/Web.h"
#include "app/core/OwnParts.h"
#include "app/home/PictureDownload.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Widgets.h"

void TaskCard::awake()
{
    own_parts::rebind(gameObject(), myImage, imagePath_, imageKnown_);
    if (!myImage)
        myImage = getComponent<engine::RawImage>();

    auto* button = getComponent<engine::Button>();
    if (!button)
        return;
    auto tap = [this] { ontap(); };
    // A copy's button came with the template's handler in this card's slot.
    if (bound_ && handlerSlot_ < button->onClick.size()) {
        // Replacing the handler, not adding one, keeps a tap to a single check: the inherited
        // handler would call ontap on the template.
        button->onClick[handlerSlot_] = tap;
    } else {
        // The size before the add is the new handler's index: with two handlers present, this card
        // takes slot 2.
        handlerSlot_ = button->onClick.size();
        button->addListener(tap);
        bound_ = true;
    }
}

void TaskCard::loadImageNow(const std::string& url)
{
    startTask(DownloadImage(url));
}

engine::Task TaskCard::DownloadImage(std::string url)
{
    return downloadPicture(*this, std::move(url), myImage);
}

void TaskCard::ontap()
{
    log().info(std::to_string(myIndex));
    if (!Web::w) {
        log().info("TaskCard: Web is missing; the task is not checked");
        return;
    }
    // Card 3 is sent as "t3".
    Web::w->dailytt("0", "t" + std::to_string(myIndex), openLink);
}
