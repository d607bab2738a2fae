#pragma once

#include "engine/Component.h"
#include "engine/Vec2.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

// Where an object sits on screen, in canvas units with y upwards. position is
// the offset of this object's pivot from its parent's pivot; pivot is a
// fraction of the size ((0,0) bottom left, (0.5,0.5) centre, (0,1) top left).
struct LayoutRect {
    Vec2 position;
    Vec2 size { 100, 100 };
    Vec2 pivot { 0.5f, 0.5f };
    float rotationZ = 0; // degrees, counter-clockwise
};

class Scene;

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    // Showing runs the enable hooks of the subtree that becomes active; hiding
    // runs the disable hooks and ends every task of its components.
    void setActive(bool active);

    Scene& scene() const { return *scene_; }
    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    // Moves this object under another one (or to the top level); its layout
    // position is kept as its new local position.
    void setParent(GameObject* parent);
    bool destroyed() const { return destroyed_; }

    LayoutRect layout;

    GameObject& createChild(std::string name);
    // First descendant of that name, depth first in scene order.
    GameObject* findChild(std::string_view name) const;

    template <class T, class... Args>
    T& addComponent(Args&&... args)
    {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        attach(std::move(component));
        return ref;
    }

    template <class T>
    T* getComponent() const
    {
        for (auto& component : components_) {
            if (auto* typed = dynamic_cast<T*>(component.get()))
                return typed;
        }
        return nullptr;
    }

    template <class T>
    std::vector<T*> getComponentsInChildren() const
    {
        std::vector<T*> found;
        collect<T>(found);
        return found;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Scene;
    GameObject(Scene& scene, std::string name);

    void attach(std::unique_ptr<Component> component);
    void markDestroyed();

    template <class T>
    void collect(std::vector<T*>& found) const
    {
        for (auto& component : components_) {
            if (auto* typed = dynamic_cast<T*>(component.get()))
                found.push_back(typed);
        }
        for (GameObject* child : children_)
            child->collect(found);
    }

    Scene* scene_;
    std::string name_;
    std::string tag_;
    bool active_ = true;
    bool destroyed_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::getComponent() const
{
    return object_ ? object_->getComponent<T>() : nullptr;
}

} // namespace engine
