/*
 * Forwards a press to Home's share flow, with a sink that writes to this button's own label when
 * it has one.
 */
#include "app/home/ShareBtn.h"

#include "app/home/Home.h"

#include "engine/Log.h"

void ShareBtn::Share()
{
    if (Home::h && note)
        Home::h->ShareText([this](const std::string& text) { showNote(text); });
    else if (Home::h)
        Home::h->ShareText();
    else
        log().info("ShareBtn: the home screen is missing; nothing is shared");
}

void ShareBtn::showNote(const std::string& text)
{
    // No null check is needed: Share passes this sink only when note is set.
    note->text = text;
    engine::GameObject& shown = notePanel ? *notePanel : note->gameObject();
    shown.setActive(true);
    // Otherwise the previous note's timer would hide this one early.
    stopTask(hideNote_);
    hideNote_ = invoke(kNoteSeconds, [&shown] { shown.setActive(false); });
}

void ShareBtn::onDisable()
{
    if (!note)
        return;
    (notePanel ? *notePanel : note->gameObject()).setActive(false);
}
