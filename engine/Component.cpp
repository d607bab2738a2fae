/*
 * Runs the enable and disable hooks when a component's own flag changes, and forwards tasks and
 * engine services to the scene of its object. Those forwards go through object_, so they need an
 * attached component.
 */
#include "engine/Component.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"

namespace engine {

Component::~Component() = default;

Scene& Component::scene() const
{
    return object_->scene();
}

void Component::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    // The flag is already stored, so a component not yet attached, awoken or shown keeps the
    // choice without running a hook.
    if (!object_ || !awoken_ || !object_->activeInHierarchy())
        return;
    if (enabled && !live_) {
        // Set before the hook, so a setEnabled(false) inside onEnable still runs onDisable.
        live_ = true;
        onEnable();
    } else if (!enabled && live_) {
        live_ = false;
        onDisable();
    }
}

bool Component::isActiveAndEnabled() const
{
    return enabled_ && object_ && !object_->destroyed() && object_->activeInHierarchy();
}

TaskHandle Component::startTask(Task task)
{
    return scene().scheduler().start(this, std::move(task));
}

void Component::stopTask(TaskHandle handle)
{
    scene().scheduler().stop(handle);
}

void Component::stopAllTasks()
{
    scene().scheduler().stopAll(this);
}

bool Component::isRunning(TaskHandle handle) const
{
    return scene().scheduler().running(handle);
}

namespace {

// Taken by value, so the coroutine frame keeps the callable alive through the wait.
Task delayed(double seconds, std::function<void()> call)
{
    co_await WaitSeconds { seconds };
    call();
}

} // namespace

TaskHandle Component::invoke(double seconds, std::function<void()> call)
{
    return startTask(delayed(seconds, std::move(call)));
}

const Clock& Component::time() const { return scene().clock(); }
Input& Component::input() const { return scene().input(); }
Random& Component::random() const { return scene().random(); }
Log& Component::log() const { return scene().log(); }
SettingsStore& Component::settings() const { return scene().settings(); }

} // namespace engine
