/*
 * Forwards a button press to the share flow of the current Home, or logs when there is none.
 */
#include "app/home/ShareBtn.h"

#include "app/home/Home.h"

#include "engine/Log.h"

void ShareBtn::Share()
{
    if (Home::h)
        Home::h->ShareText();
    else
        log().info("ShareBtn: the home screen is missing; nothing is shared");
}
