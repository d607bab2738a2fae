#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace engine {

class Component;
class Scheduler;
using TaskId = std::uint64_t;

// What a suspended task waits for. Kept inside the task's own frame, so a
// task that waits again and again allocates nothing.
struct Wait {
    enum class Kind { Frame, Seconds, Until, Pending };
    Kind kind = Kind::Frame;
    std::int64_t wakeAtMicros = 0;
    std::function<bool()> condition;
    std::uint64_t sinceFrame = 0;
};

// A timed task: a coroutine owned by the component that started it.
//
//   engine::Task SpinWheel::spin() {
//       for (int i = 0; i < 80; ++i) { turn(); co_await engine::WaitSeconds{0.02}; }
//   }
//   startTask(spin());   // the first step runs inside this call
class [[nodiscard]] Task {
public:
    struct promise_type {
        Wait wait;
        Scheduler* scheduler = nullptr;
        TaskId id = 0;
        std::exception_ptr error;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept { }
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) { }
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    // Hands the coroutine over to the scheduler.
    Handle release() { return std::exchange(handle_, nullptr); }

private:
    explicit Task(Handle handle) : handle_(handle) { }
    Handle handle_;
};

// Identifies a started task; stays valid (and harmless) after the task ends.
struct TaskHandle {
    TaskId id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(TaskHandle, TaskHandle) = default;
};

// Resumes on the first frame after this one.
struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle handle) const;
    void await_resume() const noexcept { }
};

// Resumes on the first frame whose time is at least now + seconds.
struct WaitSeconds {
    double seconds = 0.0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle handle) const;
    void await_resume() const noexcept { }
};

// Tests the condition once per frame, from the next frame on.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle handle);
    void await_resume() const noexcept { }
};

namespace detail {

// Tasks whose pending operation completed, in completion order.
struct ReadyQueue {
    std::vector<TaskId> ids;
};

struct PendingCore {
    bool done = false;
    TaskId waiter = 0;
    std::weak_ptr<ReadyQueue> ready;
    void notify();
};

void suspendOnPending(Task::Handle handle, const std::shared_ptr<PendingCore>& core);

} // namespace detail

// An operation that the platform completes later (an HTTP request, say).
// The platform keeps a copy and calls complete(); a task that awaits it
// resumes when finished work is handed over at the start of a frame, in the
// order in which operations completed.
template <class T>
class Pending {
    struct State : detail::PendingCore {
        std::optional<T> value;
    };

public:
    Pending() : state_(std::make_shared<State>()) { }

    bool done() const { return state_->done; }
    const T& value() const { return *state_->value; }

    // Completing twice keeps the first result.
    void complete(T value) const
    {
        if (state_->done)
            return;
        state_->value = std::move(value);
        state_->done = true;
        state_->notify();
    }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return false; }
            void await_suspend(Task::Handle handle) const { detail::suspendOnPending(handle, state); }
            T await_resume() const { return *state->value; }
        };
        return Awaiter { state_ };
    }

private:
    std::shared_ptr<State> state_;
};

// Runs the tasks of one scene. Engine code only: components use their
// startTask / stopTask / stopAllTasks / invoke.
class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    TaskHandle start(Component* owner, Task task);
    void stop(TaskHandle handle);
    void stopAll(const Component* owner);
    // Ends every task; for a scene that is going away.
    void stopEverything();
    bool running(TaskHandle handle) const;
    std::size_t count() const;

    // Resumes the tasks whose operations completed, in completion order.
    void resumeCompleted();
    // Resumes the tasks whose time or condition has come.
    void resumeDue();

    void setFrame(std::uint64_t frame, std::int64_t nowMicros);
    std::uint64_t frame() const { return frame_; }
    std::int64_t nowMicros() const { return now_; }
    const std::shared_ptr<detail::ReadyQueue>& readyQueue() const { return ready_; }

private:
    struct Record {
        TaskId id = 0;
        const Component* owner = nullptr;
        Task::Handle handle;
        bool running = false;
        bool stopRequested = false;
    };

    Record* find(TaskId id);
    void resume(std::size_t index);
    void finish(Record& record);
    bool due(const Record& record) const;
    void compact();

    std::vector<Record> records_;
    std::shared_ptr<detail::ReadyQueue> ready_;
    std::vector<TaskId> readyBatch_;
    TaskId nextId_ = 1;
    std::uint64_t frame_ = 0;
    std::int64_t now_ = 0;
    std::size_t dead_ = 0;
};

} // namespace engine
