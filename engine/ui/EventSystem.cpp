/*
 * Each frame this turns one pointer and the typed text into presses, clicks, flips and focus.
 * process() drops stale pointers first, then handles the press or hold, then the release, and last
 * the text. Positions go through reach(), which converts the window pixel to canvas units, walks
 * the tree for the topmost hit and climbs from it to a widget. The widget pointers kept between
 * frames are not owned, so process() has forgetVanished() check them before it dereferences them.
 */
#include "engine/ui/EventSystem.h"

#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "engine/ui/Layout.h"

#include <memory>

namespace engine::ui {

namespace {

// A disabled component counts as absent, so it neither catches the pointer nor receives its event.
template <class T>
T* enabledComponent(const GameObject& object)
{
    T* component = object.getComponent<T>();
    return component && component->enabled() ? component : nullptr;
}

// Whether the object is drawn as something a finger can land on.
bool catchesPointer(const GameObject& object)
{
    if (enabledComponent<Button>(object) || enabledComponent<InputField>(object) || enabledComponent<Toggle>(object))
        return true;
    if (auto* panel = enabledComponent<Panel>(object); panel && (panel->color.a > 0 || !panel->picture.empty()))
        return true;
    if (auto* image = enabledComponent<Image>(object); image && image->tint.a > 0)
        return true;
    // Without a texture a raw image lets the pointer through, whatever its tint.
    if (auto* raw = enabledComponent<RawImage>(object); raw && raw->tint.a > 0 && raw->texture)
        return true;
    return false;
}

// Visits a parent before its children and siblings in order, each hit overwriting the last. Where
// two siblings overlap, the later one wins, and a child wins over its parent.
void topmostUnder(GameObject& object, Vec2 canvasPoint, GameObject*& topmost)
{
    // Drops the whole subtree, so children of an inactive object are not tested.
    if (!object.activeSelf() || object.destroyed())
        return;
    const bool inside = containsCanvasPoint(object, canvasPoint);
    if (catchesPointer(object) && inside)
        topmost = &object;
    // What a mask hides is not there for the pointer either.
    if (!inside && enabledComponent<RectMask>(object))
        return;
    // Children are tried even when the point is outside this object, since they may stick out of
    // its rectangle.
    for (GameObject* child : object.children())
        topmostUnder(*child, canvasPoint, topmost);
}

} // namespace

EventSystem::EventSystem(Scene& scene)
    : scene_(scene)
{
}

EventSystem& EventSystem::install(Scene& scene)
{
    auto system = std::make_shared<EventSystem>(scene);
    // The lambda's shared pointer keeps the system alive for as long as the scene holds the
    // callback; provide() gets only the raw pointer.
    scene.addHandOver([system] { system->process(); });
    scene.provide<EventSystem>(system.get());
    return *system;
}

EventSystem::Reached EventSystem::reach(Vec2 windowPixel) const
{
    const Input& input = scene_.input();
    Letterbox box = Letterbox::fit(input.screenWidth(), input.screenHeight());
    Vec2 canvasPoint = box.windowToCanvas(windowPixel);

    GameObject* hit = nullptr;
    for (GameObject* root : scene_.roots())
        topmostUnder(*root, canvasPoint, hit);

    // Only ancestors of the topmost hit are tried. If none has a widget the result is all null,
    // even when a button lies underneath.
    for (GameObject* object = hit; object; object = object->parent()) {
        Reached reached { object, enabledComponent<Button>(*object), enabledComponent<InputField>(*object),
            enabledComponent<Toggle>(*object) };
        if (reached.button || reached.field || reached.toggle)
            return reached;
    }
    return {};
}

GameObject* EventSystem::hitTest(Vec2 windowPixel) const
{
    return reach(windowPixel).object;
}

void EventSystem::forgetVanished()
{
    // Nothing held: nothing to look for (the walk costs an idle screen more
    // than anything else it does).
    if (!pressed_ && !pressedToggle_ && !focused_) {
        pressedObject_ = nullptr;
        return;
    }
    // Widgets destroyed since the last frame are gone from the scene; only
    // pointers still found in it may be used.
    bool pressedFound = false;
    bool toggleFound = false;
    bool focusedFound = false;
    // Compares addresses only; a pointer that may dangle is not dereferenced until it has been
    // found here.
    scene_.visit([&](GameObject& object) {
        for (auto& component : object.components()) {
            Component* c = component.get();
            pressedFound |= c == pressed_;
            toggleFound |= c == pressedToggle_;
            focusedFound |= c == focused_;
        }
        return true;
    });
    if (!pressedFound)
        pressed_ = nullptr;
    if (!toggleFound)
        pressedToggle_ = nullptr;
    // The object belongs to whichever widget is held, so it goes only when both are gone.
    if (!pressed_ && !pressedToggle_)
        pressedObject_ = nullptr;
    if (!focusedFound)
        focused_ = nullptr;
    // Hidden widgets cannot stay pressed or focused.
    if (pressed_ && !pressed_->isActiveAndEnabled()) {
        pressed_->pressed = false;
        pressed_ = nullptr;
    }
    if (pressedToggle_ && !pressedToggle_->isActiveAndEnabled())
        pressedToggle_ = nullptr;
    if (focused_ && !focused_->isActiveAndEnabled()) {
        focused_->focused = false;
        focused_ = nullptr;
    }
}

void EventSystem::focus(InputField* field)
{
    if (focused_ == field)
        return;
    if (focused_)
        focused_->focused = false;
    focused_ = field;
    if (focused_)
        focused_->focused = true;
}

void EventSystem::pointerWentDown(Vec2 at)
{
    Reached reached = reach(at);
    // A button that is not interactable still takes the press, though it is not held or clicked.
    pressTaken_ = reached.button || reached.field || reached.toggle;
    // The field is null when the press lands elsewhere, which ends the current focus.
    focus(reached.field);
    if (pressed_)
        pressed_->pressed = false;
    pressed_ = reached.button && reached.button->interactable ? reached.button : nullptr;
    pressedToggle_ = reached.toggle;
    pressedObject_ = (pressed_ || pressedToggle_) ? reached.object : nullptr;
    if (pressed_)
        pressed_->pressed = true;
}

void EventSystem::pointerWentUp(Vec2 at)
{
    // Copied and cleared before click() runs, so during the click pressedButton() already returns
    // null.
    Button* button = pressed_;
    Toggle* toggle = pressedToggle_;
    GameObject* object = pressedObject_;
    if (button)
        button->pressed = false;
    pressed_ = nullptr;
    pressedToggle_ = nullptr;
    pressedObject_ = nullptr;
    // Objects are compared after the climb, so pressing a button's picture and releasing on its
    // bare edge still counts.
    if (!object || reach(at).object != object)
        return;
    if (button)
        button->click();
    if (toggle)
        toggle->set(!toggle->isOn);
}

// Leaves focus and pressTaken_ alone. The later release finds no pressed object and returns early.
void EventSystem::cancelPress()
{
    if (pressed_)
        pressed_->pressed = false;
    pressed_ = nullptr;
    pressedToggle_ = nullptr;
    pressedObject_ = nullptr;
}

void EventSystem::process()
{
    forgetVanished();
    Input& input = scene_.input();
    pressTaken_ = false;

    // A press and release sampled in the same frame run in that order, so a quick tap still
    // clicks.
    if (input.pointerDown())
        pointerWentDown(input.pointerDownPosition());
    else if (pressed_ && input.pointerHeld())
        // Sliding off a held button releases its look; sliding back restores it.
        pressed_->pressed = reach(input.pointerPosition()).object == pressedObject_;
    if (input.pointerUp())
        pointerWentUp(input.pointerUpPosition());

    // Text is delivered before Return drops the focus, so characters typed in that frame still
    // reach the field.
    if (focused_) {
        if (!input.text().empty())
            focused_->type(input.text());
        if (input.keyDown(Key::Backspace))
            focused_->backspace();
        if (input.keyDown(Key::Return))
            focus(nullptr);
    }
}

} // namespace engine::ui
