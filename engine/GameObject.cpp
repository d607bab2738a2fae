/*
 * Maintains the object tree and tells the scene when a change in it shows or hides a subtree. An
 * object counts as active only if it and all its ancestors are, so setActive and setParent compare
 * that state before calling enableTree or disableTree. Until the scene is loaded, changes are only
 * recorded and no hooks run from here.
 */
#include "engine/GameObject.h"

#include "engine/Scene.h"

#include <algorithm>

namespace engine {

GameObject::GameObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) { }

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const
{
    for (const GameObject* object = this; object; object = object->parent_) {
        if (!object->active_)
            return false;
    }
    return true;
}

void GameObject::setActive(bool active)
{
    if (active_ == active)
        return;
    const bool parentActive = !parent_ || parent_->activeInHierarchy();
    active_ = active;
    // Under a hidden parent nothing visible changes; only the object's own flag does.
    if (!parentActive || !scene_->loaded())
        return;
    if (active)
        scene_->enableTree(*this);
    else
        scene_->disableTree(*this);
}

void GameObject::setParent(GameObject* parent)
{
    if (parent == parent_)
        return;
    for (GameObject* up = parent; up; up = up->parent_) {
        // The walk starts at the new parent itself, so this also refuses parenting an object to
        // itself.
        if (up == this)
            return; // would make a cycle
    }
    // Read before parent_ changes, because the answer depends on the old ancestors.
    const bool wasActive = activeInHierarchy();
    auto& from = parent_ ? parent_->children_ : scene_->roots_;
    from.erase(std::remove(from.begin(), from.end(), this), from.end());
    parent_ = parent;
    (parent ? parent->children_ : scene_->roots_).push_back(this);
    const bool isActive = activeInHierarchy();
    if (scene_->loaded() && wasActive != isActive) {
        if (isActive)
            scene_->enableTree(*this);
        else
            scene_->disableTree(*this);
    }
}

GameObject& GameObject::createChild(std::string name)
{
    return scene_->createObject(std::move(name), this);
}

GameObject* GameObject::findChild(std::string_view name) const
{
    for (GameObject* child : children_) {
        if (child->name_ == name)
            return child;
        // A child's whole subtree is searched before its next sibling, so a deep match can win
        // over a shallower one.
        if (GameObject* found = child->findChild(name))
            return found;
    }
    return nullptr;
}

void GameObject::attach(std::unique_ptr<Component> component)
{
    component->object_ = this;
    Component& ref = *component;
    components_.push_back(std::move(component));
    ++scene_->structureChanges_;
    if (scene_->loaded()) {
        scene_->awaken(ref);
        // Checked after awaken, so a component that disables itself there is not enabled.
        if (ref.isActiveAndEnabled()) {
            ref.live_ = true;
            ref.onEnable();
        }
    }
}

void GameObject::markDestroyed()
{
    destroyed_ = true;
    for (GameObject* child : children_)
        child->markDestroyed();
}

} // namespace engine
