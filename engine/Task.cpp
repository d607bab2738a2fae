/*
 * Runs coroutines as tasks, each tied to an owning component. start() runs a task to its first
 * wait, where the awaiter notes in the promise what it waits for. resumeDue() then polls frames,
 * times and conditions, while resumeCompleted() serves tasks whose outside work has put their id
 * in the ready queue. A finished task leaves a record without a handle, which compact() drops
 * later, so that indices hold while tasks run.
 */
#include "engine/Task.h"

#include "engine/Clock.h"

#include <algorithm>

namespace engine {

Task& Task::operator=(Task&& other) noexcept
{
    if (this != &other) {
        if (handle_)
            handle_.destroy();
        // The source is left empty, so only one Task ever destroys the coroutine.
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Task::~Task()
{
    if (handle_)
        handle_.destroy();
}

void WaitFrame::await_suspend(Task::Handle handle) const
{
    auto& promise = handle.promise();
    promise.wait.kind = Wait::Kind::Frame;
    promise.wait.sinceFrame = promise.scheduler->frame();
}

void WaitSeconds::await_suspend(Task::Handle handle) const
{
    auto& promise = handle.promise();
    promise.wait.kind = Wait::Kind::Seconds;
    promise.wait.sinceFrame = promise.scheduler->frame();
    // Counted from the time given to setFrame(), not from the moment of the call. A wait of 0
    // seconds still lasts until a later frame, because due() also checks sinceFrame.
    promise.wait.wakeAtMicros = promise.scheduler->nowMicros() + Clock::toMicros(seconds);
}

void WaitUntil::await_suspend(Task::Handle handle)
{
    auto& promise = handle.promise();
    promise.wait.kind = Wait::Kind::Until;
    promise.wait.sinceFrame = promise.scheduler->frame();
    promise.wait.condition = std::move(condition);
}

namespace detail {

void PendingCore::notify()
{
    // Work can finish before a task waits on it. Nothing is queued then; suspendOnPending() calls
    // again once there is a waiter.
    if (waiter == 0)
        return;
    // The queue may be gone along with its scheduler, in which case the completion is dropped.
    if (auto queue = ready.lock())
        queue->ids.push_back(waiter);
}

void suspendOnPending(Task::Handle handle, const std::shared_ptr<PendingCore>& core)
{
    auto& promise = handle.promise();
    promise.wait.kind = Wait::Kind::Pending;
    promise.wait.sinceFrame = promise.scheduler->frame();
    core->waiter = promise.id;
    core->ready = promise.scheduler->readyQueue();
    // The work was done before the wait began, so the id is queued now and the task goes on at the
    // next resumeCompleted().
    if (core->done)
        core->notify();
}

} // namespace detail

Scheduler::Scheduler() : ready_(std::make_shared<detail::ReadyQueue>()) { }

Scheduler::~Scheduler()
{
    for (auto& record : records_) {
        if (record.handle)
            record.handle.destroy();
    }
}

TaskHandle Scheduler::start(Component* owner, Task task)
{
    auto handle = task.release();
    if (!handle)
        return {};
    TaskId id = nextId_++;
    handle.promise().scheduler = this;
    handle.promise().id = id;
    // The record must exist before the first resume, so that the task can be found and stopped
    // while it runs. An exception thrown before its first wait comes out of start().
    records_.push_back(Record { id, owner, handle, false, false });
    resume(records_.size() - 1);
    return TaskHandle { id };
}

Scheduler::Record* Scheduler::find(TaskId id)
{
    // Records are kept in start order, so ids are ascending.
    auto it = std::lower_bound(records_.begin(), records_.end(), id,
        [](const Record& record, TaskId value) { return record.id < value; });
    // A record whose handle is gone counts as not found, even before compact() removes it.
    if (it == records_.end() || it->id != id || !it->handle)
        return nullptr;
    return &*it;
}

void Scheduler::finish(Record& record)
{
    if (record.handle) {
        record.handle.destroy();
        record.handle = nullptr;
        ++dead_;
    }
}

void Scheduler::stop(TaskHandle handle)
{
    Record* record = find(handle.id);
    if (!record)
        return;
    // A coroutine cannot be destroyed while its own code is running. The request is noted, and
    // resume() finishes the task when it next suspends.
    if (record->running)
        record->stopRequested = true;
    else
        finish(*record);
}

void Scheduler::stopAll(const Component* owner)
{
    for (auto& record : records_) {
        if (record.owner != owner || !record.handle)
            continue;
        if (record.running)
            record.stopRequested = true;
        else
            finish(record);
    }
}

void Scheduler::stopEverything()
{
    // Does not look at the running flag, so it must be called from outside any task.
    for (auto& record : records_)
        finish(record);
    compact();
}

bool Scheduler::running(TaskHandle handle) const
{
    return const_cast<Scheduler*>(this)->find(handle.id) != nullptr;
}

std::size_t Scheduler::count() const
{
    return records_.size() - dead_;
}

void Scheduler::resume(std::size_t index)
{
    records_[index].running = true;
    Task::Handle handle = records_[index].handle;
    handle.resume();
    // The vector may have grown while the task ran.
    Record& record = records_[index];
    record.running = false;
    // Copied out first, because finish() destroys the promise that holds it. It is thrown last,
    // when the record is already in order.
    std::exception_ptr error = handle.promise().error;
    if (handle.done() || record.stopRequested)
        finish(record);
    if (error)
        std::rethrow_exception(error);
}

bool Scheduler::due(const Record& record) const
{
    const Wait& wait = record.handle.promise().wait;
    // A wait begun in frame 7 is due in frame 8 at the earliest, so a task that waits in a loop
    // runs once per frame here.
    if (wait.sinceFrame >= frame_)
        return false;
    switch (wait.kind) {
    case Wait::Kind::Frame:
        return true;
    case Wait::Kind::Seconds:
        return now_ >= wait.wakeAtMicros;
    case Wait::Kind::Until:
        // An empty condition counts as met.
        return !wait.condition || wait.condition();
    case Wait::Kind::Pending:
        // These tasks are left to resumeCompleted().
        return false;
    }
    return false;
}

void Scheduler::resumeCompleted()
{
    // Completions that arrive while these tasks run wait for the next frame.
    readyBatch_.swap(ready_->ids);
    for (TaskId id : readyBatch_) {
        Record* record = find(id);
        // The task may have ended since its id was queued.
        if (!record || record->running)
            continue;
        // After a second notice for the same work, the task may already be in another kind of
        // wait, which must not be cut short.
        if (record->handle.promise().wait.kind != Wait::Kind::Pending)
            continue;
        // Passed as an index because a task started during the resume can make the vector move its
        // records.
        resume(static_cast<std::size_t>(record - records_.data()));
    }
    readyBatch_.clear();
    compact();
}

void Scheduler::resumeDue()
{
    // Fixed up front: tasks started during the loop have already run to their first wait and are
    // not visited.
    const std::size_t count = records_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!records_[i].handle || records_[i].running)
            continue;
        if (due(records_[i]))
            resume(i);
    }
    compact();
}

void Scheduler::compact()
{
    if (dead_ == 0)
        return;
    // Keeps the remaining records in order, which the binary search in find() relies on.
    std::erase_if(records_, [](const Record& record) { return !record.handle; });
    dead_ = 0;
}

void Scheduler::setFrame(std::uint64_t frame, std::int64_t nowMicros)
{
    frame_ = frame;
    now_ = nowMicros;
}

} // namespace engine
