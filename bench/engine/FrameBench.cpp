// One frame of a scene with 1,000 active components and 1,000 waiting tasks.
// Also counts allocations per steady frame (no task started or ended).
#include "engine/Scene.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<std::size_t> g_allocations { 0 };
}

// GCC pairs the inlined malloc with the sized delete and warns wrongly.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    // Relaxed order is enough, since only the total matters and no other data hangs on it.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhausted memory; asking for one byte
    // avoids that.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both deletes must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Worker : public engine::Component {
public:
    float sum = 0;
    bool flag = false;

    engine::Task sleeper() { co_await engine::WaitSeconds { 1e6 }; }
    // Nothing here sets flag, so this task keeps waiting; the sleeper would need 60 million frames
    // of 1/60 s to wake.
    engine::Task watcher() { co_await engine::WaitUntil { [this] { return flag; } }; }

protected:
    void update() override { sum += time().deltaTime(); }
};

void BM_FrameWith1000ComponentsAnd1000Tasks(benchmark::State& state)
{
    engine::Scene scene;
    std::vector<Worker*> workers;
    for (int i = 0; i < 100; ++i) {
        auto& parent = scene.createObject("group" + std::to_string(i));
        for (int j = 0; j < 10; ++j)
            workers.push_back(&scene.createObject("w", &parent).addComponent<Worker>());
    }
    scene.load();
    // Even workers sleep and odd ones watch: 500 tasks of each kind.
    for (std::size_t i = 0; i < workers.size(); ++i) {
        if (i % 2 == 0)
            workers[i]->startTask(workers[i]->sleeper());
        else
            workers[i]->startTask(workers[i]->watcher());
    }
    // This frame runs before the baseline is read, which keeps its one-off allocations out of the
    // steady count.
    scene.frame(1.0 / 60);
    std::size_t before = g_allocations.load();
    std::size_t frames = 0;
    for (auto _ : state) {
        scene.frame(1.0 / 60);
        ++frames;
    }
    state.counters["allocs_per_frame"]
        = static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames);
    state.counters["tasks"] = static_cast<double>(scene.scheduler().count());
}
BENCHMARK(BM_FrameWith1000ComponentsAnd1000Tasks)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
