// What one frame of the scratch card costs once many erasers lie on the
// card: the whole scene's frame (input, hand-over, every tick, due tasks,
// removals) while the pointer is held and the screen places one more eraser.

#include "app/activities/ScratchWin.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"
#include "app/scene/ActivityScreens.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "engine/Widgets.h"
#include "platform/http/FakeHttpClient.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A frame barely moves the clock, so the 6-second prize wait that the first
// 301 erasers start never ends the card while the benchmark runs.
constexpr std::int64_t kFrameMicros = 1;

class ScratchScene {
public:
    explicit ScratchScene(int erasers)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        dir_ = pattern;
        store_ = std::make_unique<engine::SettingsStore>((dir_ / "settings.json").string());
        scene.setSettings(store_.get());
        scene.provide<platform::HttpClient>(&http_);
        scene.createObject("Web").addComponent<Web>();
        GameManager& gm = scene.createObject("GameManager").addComponent<GameManager>();
        buildActivityScreens(scene, scene.createObject("Canvas"), screens);
        scene.load();
        gm.ScratchTurnLeft = 5;
        gm.MyGameCoin = 100;
        scene.input().setScreenSize(540, 960);

        screens.home->findChild("OpenScratchCardButton")->getComponent<engine::Button>()->click();
        card().makeCardReadyForScratch();
        scene.runFor(3.1, 0.02);
        scene.input().pointerEvent(270, 480, true);
        for (int i = 0; i < erasers; ++i)
            scene.frameMicros(kFrameMicros);
    }
    ~ScratchScene()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    ScratchWin& card() { return *screens.scratchWin; }

    // Back to the given count: the newest eraser goes in a frame in which the
    // pointer is let go, so none is placed.
    void dropNewest()
    {
        scene.input().pointerEvent(270, 480, false);
        scene.destroy(*card().Erasers.back());
        card().Erasers.pop_back();
        scene.frameMicros(kFrameMicros);
        scene.input().pointerEvent(270, 480, true);
    }

    engine::Scene scene;
    ActivityScreens screens;

private:
    std::filesystem::path dir_;
    std::unique_ptr<engine::SettingsStore> store_;
    platform::FakeHttpClient http_;
};

void BM_ScratchFrame(benchmark::State& state)
{
    const int erasers = static_cast<int>(state.range(0));
    ScratchScene scratch(erasers);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        scratch.scene.frameMicros(kFrameMicros); // places one eraser
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        scratch.dropNewest();
    }
    if (!scratch.card().canScratch || scratch.card().Erasers.size() != static_cast<std::size_t>(erasers))
        state.SkipWithError("the card stopped taking erasers");
    state.counters["erasers"] = static_cast<double>(scratch.card().Erasers.size());
}

// A frame that neither places nor removes one: the cost of the erasers just
// lying there (ticks over every object).
void BM_ScratchFrameIdle(benchmark::State& state)
{
    const int erasers = static_cast<int>(state.range(0));
    ScratchScene scratch(erasers);
    scratch.scene.input().pointerEvent(270, 480, false);
    scratch.scene.frameMicros(kFrameMicros);
    for (auto _ : state)
        scratch.scene.frameMicros(kFrameMicros);
    state.counters["erasers"] = static_cast<double>(scratch.card().Erasers.size());
}

} // namespace

BENCHMARK(BM_ScratchFrame)->Arg(300)->Arg(2000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScratchFrameIdle)->Arg(2000)->Unit(benchmark::kMicrosecond);
