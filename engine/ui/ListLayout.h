#pragma once

#include "engine/Component.h"
#include "engine/Vec2.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

// Stacks the shown children of its object from the top down, centred, with
// spacing between them, and makes the object exactly as tall as they are.
// Rows added at run time (copies of a template) take their place in the next
// frame.
class VerticalList : public Component {
public:
    float spacing = 20;
    float padding = 0; // above the first child and below the last

    // Places the children now.
    void arrange();

protected:
    void update() override { arrange(); }
};

// Lets a player scroll a tall content object inside a viewport: the mouse
// wheel over the viewport, or a drag that starts in it (which then taps
// nothing). The content's top edge starts at the viewport's top edge and the
// content moves at most until its bottom edge reaches the viewport's bottom.
// Give the viewport a RectMask so that the content shows only inside it.
class ScrollView : public Component {
public:
    GameObject* content = nullptr;
    // Canvas units per wheel notch.
    float wheelStep = 160;
    // How far a press must move before it becomes a drag.
    float dragThreshold = 24;

    // How far the content has been moved up, in [0, maxOffset()].
    float offset() const { return offset_; }
    float maxOffset() const;
    void scrollTo(float offset);
    void scrollBy(float delta) { scrollTo(offset_ + delta); }
    bool dragging() const { return dragging_; }

protected:
    void update() override;
    void onDisable() override;

private:
    // Whether a pointer at this window pixel acts on this list.
    bool reaches(Vec2 windowPixel) const;
    void place();

    float offset_ = 0;
    bool pressedInside_ = false;
    bool dragging_ = false;
    float pressY_ = 0;       // canvas y where the press began
    float pressOffset_ = 0;  // offset when it began
};

} // namespace engine::ui
