/*
 * Puts the comma-separated notices into the panel slots. ShowNotification runs from start, for an
 * answer that is already there, and from the handler set in awake, for one that comes later; both
 * read Web::w->notifymsg.
 */
#include "app/home/Notification.h"

#include "app/backend/AnswerReading.h"
#include "app/backend/Web.h"

#include "engine/GameObject.h"
#include "engine/Log.h"

#include <algorithm>

void Notification::awake()
{
    n = this;
    Web::screens.noticeArrived.set(this, [this] { ShowNotification(); });
}

void Notification::onDestroy()
{
    Web::screens.noticeArrived.clear(this);
    if (n == this)
        n = nullptr;
}

void Notification::start()
{
    ShowNotification();
}

void Notification::ShowNotification()
{
    // Not yet received: no slot is filled.
    if (!Web::w || !Web::w->notifymsg)
        return;
    msgList = splitOn(*Web::w->notifymsg, ',');
    // Pieces past the sixth are dropped. With two pieces only slots 0 and 1 are touched, and the
    // others stay as they were.
    const std::size_t used = std::min(msgList.size(), kSlots);
    for (std::size_t k = 0; k < used; ++k) {
        if (k >= NotificationMsg.size() || k >= NotificationPanel.size() || !NotificationMsg[k]
            || !NotificationPanel[k]) {
            log().info("Notification: notice slot " + std::to_string(k) + " is missing; the notice is skipped");
            continue;
        }
        NotificationMsg[k]->text = msgList[k];
        NotificationPanel[k]->setActive(true);
    }
}
