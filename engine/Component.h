#pragma once

#include "engine/Task.h"

#include <functional>
#include <memory>

namespace engine {

class Clock;
class GameObject;
class Input;
class Log;
class Random;
class Scene;
class SettingsStore;

// A behaviour attached to a scene object. The engine calls the hooks; game
// code never calls one itself.
class Component {
public:
    virtual ~Component();

    GameObject& gameObject() const { return *object_; }
    Scene& scene() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    template <class T>
    T* getComponent() const;

    // Timed tasks owned by this component. They end when its object is hidden
    // or destroyed.
    TaskHandle startTask(Task task);
    void stopTask(TaskHandle handle);
    void stopAllTasks();
    bool isRunning(TaskHandle handle) const;
    // A delayed call: a task that waits, then calls.
    TaskHandle invoke(double seconds, std::function<void()> call);

    // Engine services of this component's scene.
    const Clock& time() const;
    Input& input() const;
    Random& random() const;
    Log& log() const;
    SettingsStore& settings() const;

    // A copy for a cloned object; components that cannot be copied return null
    // and make the clone fail. Derive from Cloneable<T> to get one.
    virtual std::unique_ptr<Component> clone() const { return nullptr; }

protected:
    Component() = default;
    // A copy belongs to no object and has run no hook yet.
    Component(const Component&) { }
    Component& operator=(const Component&) = delete;

    virtual void awake() { }
    virtual void start() { }
    virtual void update() { }
    virtual void onEnable() { }
    virtual void onDisable() { }
    virtual void onDestroy() { }
    virtual void onApplicationFocus(bool /*focus*/) { }

private:
    friend class GameObject;
    friend class Scene;

    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false; // between onEnable and onDisable
};

template <class T, class Base = Component>
class Cloneable : public Base {
public:
    std::unique_ptr<Component> clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

} // namespace engine
