#pragma once

#include "engine/Clock.h"
#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Sounds.h"
#include "engine/Task.h"
#include "engine/draw/Pictures.h"

#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class SettingsStore;

// The scene: every object, the clock, input, random numbers, the debug log,
// the settings store and the timed tasks. One frame runs, in this order:
// input is sampled; finished platform work (HTTP answers) is handed over and
// the tasks waiting on it resume; every active component ticks; due tasks
// resume; destroyed objects go.
class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Objects made before load() are "loaded with the scene"; later ones get
    // their creation hooks as their components are added.
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    // Copies an object, its children and their components under a parent. The
    // copies' creation hooks run at once; start hooks before their first tick.
    GameObject& clone(const GameObject& original, GameObject* parent);
    // Takes the object and its children out at the end of the frame.
    void destroy(GameObject& object);

    // Runs the creation hook of every object (shown or hidden), the enable and
    // start hooks of the shown ones, then the focus hook with true.
    void load();
    bool loaded() const { return loaded_; }

    void frame(double seconds);
    void frameMicros(std::int64_t micros);
    // Runs frames of frameSeconds until `seconds` have passed.
    void runFor(double seconds, double frameSeconds = 1.0 / 60.0);
    std::uint64_t frameCount() const { return frameCount_; }
    // Grows whenever an object or a component joins the scene or an object
    // leaves it: what is looked up by a walk need not be walked for again
    // while it stands still.
    std::uint64_t structureChanges() const { return structureChanges_; }

    void setFocus(bool focus);
    bool hasFocus() const { return focus_; }

    // Lookups in scene order (depth first), shown and hidden objects alike.
    GameObject* find(std::string_view name) const;
    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    template <class T>
    T* findComponent() const
    {
        T* found = nullptr;
        visit([&](GameObject& object) {
            if (!found)
                found = object.getComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    // Calls fn for every object in scene order while it returns true.
    void visit(const std::function<bool(GameObject&)>& fn) const;
    const std::vector<GameObject*>& roots() const { return roots_; }

    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    Input& input() { return input_; }
    Random& random() { return random_; }
    Log& log() { return log_; }
    Scheduler& scheduler() { return scheduler_; }
    // Operations and fields by name, for automation scripts.
    Commands& commands() { return commands_; }
    // The pictures the scene's images name, registered by the builders of
    // the screens that use them.
    draw::PictureRegistry& pictures() { return pictures_; }
    const draw::PictureRegistry& pictures() const { return pictures_; }
    // The sounds its audio sources name, registered the same way.
    SoundRegistry& sounds() { return sounds_; }
    const SoundRegistry& sounds() const { return sounds_; }
    // The settings store must be set before a component uses it.
    SettingsStore& settings() const;
    void setSettings(SettingsStore* store) { settings_ = store; }

    // Platform work that finishes between frames (the HTTP client's pump).
    void addHandOver(std::function<void()> pump);

    // Platform objects reachable by type (HTTP client, device, ...).
    template <class T>
    void provide(T* service)
    {
        services_[std::type_index(typeid(T))] = service;
    }
    template <class T>
    T* service() const
    {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second);
    }

private:
    friend class GameObject;

    GameObject& adopt(std::unique_ptr<GameObject> object, GameObject* parent);
    static std::uint64_t structureBase();
    void cloneInto(const GameObject& original, GameObject& copy, std::vector<Component*>& added);
    void awaken(Component& component);
    void enableTree(GameObject& object);
    void disableTree(GameObject& object);
    void tick();
    void removeDestroyed();
    void collectActive(GameObject& object, std::vector<Component*>& out) const;
    static void visitTree(GameObject& object, const std::function<void(GameObject&)>& fn);

    Clock clock_;
    Input input_;
    Random random_;
    Log log_;
    Scheduler scheduler_;
    Commands commands_;
    draw::PictureRegistry pictures_;
    SoundRegistry sounds_;
    SettingsStore* settings_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> owned_;
    std::vector<GameObject*> roots_;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<Component*> tickList_;
    std::vector<std::function<void()>> handOvers_;
    std::unordered_map<std::type_index, void*> services_;
    std::uint64_t frameCount_ = 0;
    // Each scene counts from its own base, so that a scene made where another
    // was is never taken for it.
    std::uint64_t structureChanges_ = structureBase();
    bool loaded_ = false;
    bool focus_ = true;
};

} // namespace engine
