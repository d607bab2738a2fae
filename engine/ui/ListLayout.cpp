#include "engine/ui/ListLayout.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

void VerticalList::arrange()
{
    GameObject& list = gameObject();
    float total = 0;
    int shown = 0;
    for (const GameObject* child : list.children()) {
        if (!child->activeSelf() || child->destroyed())
            continue;
        total += child->layout.size.y;
        ++shown;
    }
    if (shown > 1)
        total += spacing * static_cast<float>(shown - 1);
    total += 2 * padding;
    list.layout.size.y = total;

    // From the list's own pivot: its top edge lies (1 - pivot.y) of the height above.
    float top = total * (1 - list.layout.pivot.y) - padding;
    const float centreX = list.layout.size.x * (0.5f - list.layout.pivot.x);
    for (GameObject* child : list.children()) {
        if (!child->activeSelf() || child->destroyed())
            continue;
        const float height = child->layout.size.y;
        // The child's pivot sits at pivot.y of its height above its bottom edge.
        child->layout.position = { centreX + child->layout.size.x * (child->layout.pivot.x - 0.5f),
            top - height + height * child->layout.pivot.y };
        top -= height + spacing;
    }
}

float ScrollView::maxOffset() const
{
    if (!content)
        return 0;
    return std::max(0.f, content->layout.size.y - gameObject().layout.size.y);
}

void ScrollView::scrollTo(float offset)
{
    offset_ = std::clamp(offset, 0.f, maxOffset());
    place();
}

void ScrollView::place()
{
    if (!content)
        return;
    const LayoutRect& view = gameObject().layout;
    LayoutRect& rect = content->layout;
    // Both tops in the viewport's frame: the viewport's top edge, the content's
    // top edge moved up by the offset.
    const float viewTop = view.size.y * (1 - view.pivot.y);
    rect.position.y = viewTop - rect.size.y * (1 - rect.pivot.y) + offset_;
}

bool ScrollView::reaches(Vec2 windowPixel) const
{
    const Input& in = input();
    const Letterbox box = Letterbox::fit(in.screenWidth(), in.screenHeight());
    if (!containsCanvasPoint(gameObject(), box.windowToCanvas(windowPixel)))
        return false;
    // Something drawn over the list (a dialog, a footer with a button) keeps
    // the pointer for itself.
    if (auto* events = scene().service<EventSystem>()) {
        if (GameObject* hit = events->hitTest(windowPixel)) {
            for (const GameObject* up = hit; up; up = up->parent()) {
                if (up == &gameObject())
                    return true;
            }
            return false;
        }
    }
    return true;
}

void ScrollView::update()
{
    if (!content)
        return;
    if (auto* list = content->getComponent<VerticalList>())
        list->arrange();

    Input& in = input();
    const Letterbox box = Letterbox::fit(in.screenWidth(), in.screenHeight());
    if (in.wheel() != 0 && reaches(in.pointerPosition()))
        offset_ -= in.wheel() * wheelStep; // rolled away from the user: back up the list

    if (in.pointerDown() && reaches(in.pointerDownPosition())) {
        pressedInside_ = true;
        dragging_ = false;
        pressY_ = box.windowToCanvas(in.pointerDownPosition()).y;
        pressOffset_ = offset_;
    }
    if (pressedInside_ && (in.pointerHeld() || in.pointerUp())) {
        const float y = box.windowToCanvas(in.pointerUp() ? in.pointerUpPosition() : in.pointerPosition()).y;
        if (!dragging_ && std::fabs(y - pressY_) >= dragThreshold) {
            dragging_ = true;
            if (auto* events = scene().service<EventSystem>())
                events->cancelPress();
        }
        // Canvas y grows upwards: a finger moving up moves the content up.
        if (dragging_)
            offset_ = pressOffset_ + (y - pressY_);
    }
    if (in.pointerUp() || !in.pointerHeld()) {
        pressedInside_ = false;
        dragging_ = false;
    }
    scrollTo(offset_);
}

void ScrollView::onDisable()
{
    pressedInside_ = false;
    dragging_ = false;
}

} // namespace engine::ui
