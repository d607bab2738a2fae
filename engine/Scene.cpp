/*
 * Owns the objects and drives their components' hooks through load, frames and removal. owned_
 * holds the objects, while roots_ and the child lists hold plain pointers into it. destroy() only
 * marks and queues; removeDestroyed() frees at the end of the frame, so pointers gathered earlier
 * in the frame stay usable. The flags awoken_, live_ and started_ record which hooks a component
 * has had and decide which may run next.
 */
#include "engine/Scene.h"

#include "engine/SettingsStore.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace engine {

Scene::Scene() = default;

Scene::~Scene()
{
    // Tasks first: their frames may refer to components. Then the destroy
    // hooks, so singletons let go of their instances.
    for (auto& object : owned_) {
        for (auto& component : object->components_)
            scheduler_.stopAll(component.get());
    }
    for (GameObject* root : roots_) {
        visitTree(*root, [](GameObject& node) {
            for (auto& component : node.components_) {
                // The enable and disable hooks come in pairs: only a live component is disabled,
                // and the flag falls before the hook runs.
                if (component->live_) {
                    component->live_ = false;
                    component->onDisable();
                }
            }
        });
    }
    for (auto& object : owned_) {
        for (auto& component : object->components_) {
            if (component->awoken_)
                component->onDestroy();
        }
    }
    // A hook above may have started a task (a closing ad paying its reward);
    // none may outlive the components it belongs to.
    scheduler_.stopEverything();
}

GameObject& Scene::createObject(std::string name, GameObject* parent)
{
    return adopt(std::unique_ptr<GameObject>(new GameObject(*this, std::move(name))), parent);
}

// Bases lie 2^40 apart: the first scene counts from 0, the second from 1099511627776. Their counts
// could meet only after 2^40 changes in one scene. The counter is atomic, so scenes made on
// different threads still get different bases.
std::uint64_t Scene::structureBase()
{
    static std::atomic<std::uint64_t> next { 0 };
    return next.fetch_add(std::uint64_t { 1 } << 40);
}

GameObject& Scene::adopt(std::unique_ptr<GameObject> object, GameObject* parent)
{
    // The reference is taken before the pointer moves into owned_. The object itself stays where
    // it is, also when that vector grows later.
    GameObject& ref = *object;
    ref.parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(&ref);
    owned_.push_back(std::move(object));
    ++structureChanges_;
    return ref;
}

// The whole copy is built before its first hook runs, so a creation hook already finds the copied
// children. All creation hooks come before the first enable hook. Before load() no hooks run here,
// as load() will reach the copy in its own walk; start hooks are left to tick().
GameObject& Scene::clone(const GameObject& original, GameObject* parent)
{
    GameObject& copy = createObject(original.name_, parent);
    std::vector<Component*> added;
    cloneInto(original, copy, added);
    if (loaded_) {
        for (Component* component : added)
            awaken(*component);
        for (Component* component : added) {
            if (component->isActiveAndEnabled()) {
                component->live_ = true;
                component->onEnable();
            }
        }
    }
    return copy;
}

void Scene::cloneInto(const GameObject& original, GameObject& copy, std::vector<Component*>& added)
{
    copy.tag_ = original.tag_;
    copy.active_ = original.active_;
    copy.layout = original.layout;
    for (const auto& component : original.components_) {
        std::unique_ptr<Component> duplicate = component->clone();
        if (!duplicate)
            throw std::logic_error("cannot clone " + original.name_ + ": a component of it has no copy");
        duplicate->object_ = &copy;
        duplicate->enabled_ = component->enabled_;
        // A parent's components are added before those of its children, and clone() runs the hooks
        // in that order.
        added.push_back(duplicate.get());
        copy.components_.push_back(std::move(duplicate));
    }
    for (const GameObject* child : original.children_)
        cloneInto(*child, createObject(child->name_, &copy), added);
}

void Scene::destroy(GameObject& object)
{
    // An object already marked is not queued a second time.
    if (object.destroyed_)
        return;
    object.markDestroyed();
    pendingDestroy_.push_back(&object);
}

void Scene::awaken(Component& component)
{
    if (component.awoken_)
        return;
    // Set before the hook, so that a call coming back here from awake() does not run it twice.
    component.awoken_ = true;
    component.awake();
}

void Scene::load()
{
    if (loaded_)
        return;
    // Set before any hook runs, so that a clone made by a hook gets its own hooks from clone().
    // Such a clone is not in the list below, which is gathered up front because hooks may change
    // the tree while it would be walked.
    loaded_ = true;
    std::vector<Component*> all;
    visit([&](GameObject& object) {
        for (auto& component : object.components_)
            all.push_back(component.get());
        return true;
    });
    for (Component* component : all)
        awaken(*component);
    for (Component* component : all) {
        // An earlier hook may have switched components on or off, so the state is checked again in
        // each pass. A component that is off here gets its start hook from tick() once it is live.
        if (component->isActiveAndEnabled() && !component->live_) {
            component->live_ = true;
            component->onEnable();
        }
    }
    for (Component* component : all) {
        if (component->isActiveAndEnabled() && !component->started_) {
            component->started_ = true;
            component->start();
        }
    }
    focus_ = true;
    for (Component* component : all) {
        if (component->isActiveAndEnabled())
            component->onApplicationFocus(true);
    }
}

void Scene::enableTree(GameObject& object)
{
    // A hidden object keeps everything below it off, even children that are active themselves.
    if (!object.active_)
        return;
    for (auto& component : object.components_) {
        if (component->awoken_ && component->enabled_ && !component->live_ && !object.destroyed_) {
            component->live_ = true;
            component->onEnable();
        }
    }
    for (GameObject* child : object.children_)
        enableTree(*child);
}

void Scene::disableTree(GameObject& object)
{
    // Goes by live_ rather than active_, so it works whether the active flag has been changed yet
    // or not. Tasks stop for components that are not live as well.
    for (auto& component : object.components_) {
        scheduler_.stopAll(component.get());
        if (component->live_) {
            component->live_ = false;
            component->onDisable();
        }
    }
    for (GameObject* child : object.children_)
        disableTree(*child);
}

void Scene::frame(double seconds)
{
    frameMicros(Clock::toMicros(seconds));
}

void Scene::frameMicros(std::int64_t micros)
{
    if (!loaded_)
        load();
    // The frame number and time go to the scheduler before anything else runs. A task that starts
    // to wait during this frame therefore notes this number, and resumeDue() passes it over until
    // a later frame.
    ++frameCount_;
    clock_.advance(micros);
    scheduler_.setFrame(frameCount_, clock_.nowMicros());

    input_.sample();
    // The pumps run before resumeCompleted(), so a task whose work they complete goes on in this
    // same frame.
    for (auto& pump : handOvers_)
        pump();
    scheduler_.resumeCompleted();
    tick();
    scheduler_.resumeDue();
    removeDestroyed();
}

void Scene::runFor(double seconds, double frameSeconds)
{
    // At least one microsecond, as a step of zero would never reach the end.
    const std::int64_t step = std::max<std::int64_t>(1, Clock::toMicros(frameSeconds));
    const std::int64_t end = clock_.nowMicros() + Clock::toMicros(seconds);
    // The last frame is cut to fit: with a step of 16667 and 10000 microseconds left, it gets
    // 10000.
    while (clock_.nowMicros() < end)
        frameMicros(std::min(step, end - clock_.nowMicros()));
}

void Scene::collectActive(GameObject& object, std::vector<Component*>& out) const
{
    // An inactive or destroyed object hides its whole subtree from the list.
    if (!object.active_ || object.destroyed_)
        return;
    for (auto& component : object.components_) {
        if (component->enabled_ && component->awoken_)
            out.push_back(component.get());
    }
    for (GameObject* child : object.children_)
        collectActive(*child, out);
}

void Scene::tick()
{
    // The list is fixed before any hook runs, so objects made during this tick wait for the next
    // frame. Its pointers hold throughout, since objects are freed only in removeDestroyed().
    tickList_.clear();
    for (GameObject* root : roots_)
        collectActive(*root, tickList_);
    // Every start hook of the frame runs before its first tick.
    for (std::size_t i = 0; i < tickList_.size(); ++i) {
        Component* component = tickList_[i];
        if (!component->started_ && component->live_) {
            component->started_ = true;
            component->start();
        }
    }
    for (std::size_t i = 0; i < tickList_.size(); ++i) {
        Component* component = tickList_[i];
        // Checked again because an earlier start or update may have switched the component off.
        // One that went live only after the loop above has not started yet, so it is left for the
        // next frame.
        if (component->live_ && component->started_)
            component->update();
    }
}

void Scene::removeDestroyed()
{
    if (pendingDestroy_.empty())
        return;
    ++structureChanges_;
    std::vector<GameObject*> batch;
    batch.swap(pendingDestroy_);
    for (GameObject* object : batch) {
        // The whole subtree is disabled before the first destroy hook in it runs, so no destroy
        // hook meets a component of this tree that is still live.
        visitTree(*object, [&](GameObject& node) {
            for (auto& component : node.components_) {
                scheduler_.stopAll(component.get());
                if (component->live_) {
                    component->live_ = false;
                    component->onDisable();
                }
            }
        });
        visitTree(*object, [&](GameObject& node) {
            for (auto& component : node.components_) {
                if (component->awoken_)
                    component->onDestroy();
                // Tasks that the hooks themselves started go with them.
                scheduler_.stopAll(component.get());
            }
        });
    }
    // All objects are unlinked before any is freed: an object's parent may be in the batch too,
    // and unlinking writes to the parent's child list.
    for (GameObject* object : batch) {
        auto& siblings = object->parent_ ? object->parent_->children_ : roots_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), object), siblings.end());
        object->parent_ = nullptr;
    }
    std::erase_if(owned_, [](const std::unique_ptr<GameObject>& object) { return object->destroyed_; });
}

void Scene::visitTree(GameObject& object, const std::function<void(GameObject&)>& fn)
{
    fn(object);
    for (GameObject* child : object.children_)
        visitTree(*child, fn);
}

void Scene::setFocus(bool focus)
{
    focus_ = focus;
    if (!loaded_)
        return;
    // Gathered first, since a focus hook may change the tree. live_ is tested at each call because
    // an earlier hook may have disabled a later component.
    std::vector<Component*> live;
    for (GameObject* root : roots_)
        collectActive(*root, live);
    for (Component* component : live) {
        if (component->live_)
            component->onApplicationFocus(focus);
    }
}

namespace {

bool visitFrom(GameObject& object, const std::function<bool(GameObject&)>& fn)
{
    // A false from fn passes up through every level, so it ends the whole walk and not just this
    // branch.
    if (!fn(object))
        return false;
    for (GameObject* child : object.children()) {
        if (!visitFrom(*child, fn))
            return false;
    }
    return true;
}

} // namespace

void Scene::visit(const std::function<bool(GameObject&)>& fn) const
{
    for (GameObject* root : roots_) {
        if (!visitFrom(*root, fn))
            return;
    }
}

GameObject* Scene::find(std::string_view name) const
{
    GameObject* found = nullptr;
    visit([&](GameObject& object) {
        if (object.name() == name && !object.destroyed())
            found = &object;
        // Ends the walk at the first match, so of two objects with one name the earlier in scene
        // order wins. A destroyed object is passed over and the walk goes on.
        return found == nullptr;
    });
    return found;
}

GameObject* Scene::findWithTag(std::string_view tag) const
{
    GameObject* found = nullptr;
    visit([&](GameObject& object) {
        if (object.tag() == tag && !object.destroyed())
            found = &object;
        return found == nullptr;
    });
    return found;
}

std::vector<GameObject*> Scene::findAllWithTag(std::string_view tag) const
{
    std::vector<GameObject*> found;
    visit([&](GameObject& object) {
        if (object.tag() == tag && !object.destroyed())
            found.push_back(&object);
        return true;
    });
    return found;
}

SettingsStore& Scene::settings() const
{
    // A missing store is a setup error, so it throws rather than hand out a reference to nothing.
    if (!settings_)
        throw std::logic_error("the scene has no settings store");
    return *settings_;
}

void Scene::addHandOver(std::function<void()> pump)
{
    handOvers_.push_back(std::move(pump));
}

} // namespace engine
