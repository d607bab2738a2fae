// Start-up of the headless app against a local zorvane-server on loopback:
//  - in this process, from building the scene to the end of the first frame
//    (the start hooks with the blocking public-address fetch, then one frame);
//  - the program itself, `zorvane --headless --run-seconds 0`, from spawn to
//    exit (one frame);
//  - the same in-process start with the referral host black-holed (a
//    loopback socket that listens but never accepts or answers): the start
//    waits for the public-address fetch's time-out and no longer.

#include "tests/e2e/Processes.h"
#include "tests/platform/TempDir.h"

#include "app/config/AppConfig.h"
#include "app/scene/AppScene.h"

#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "platform/device/SystemDevice.h"
#include "platform/http/CurlHttpClient.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const std::filesystem::path kBin = ZORVANE_BENCH_BIN_DIR;

struct LocalServer {
    testing_support::TempDir folder;
    std::unique_ptr<e2e::ServerProcess> process;

    LocalServer()
    {
        process = std::make_unique<e2e::ServerProcess>(kBin / "zorvane-server", folder.path() / "bench.db", folder.path());
    }
};

LocalServer& server()
{
    static LocalServer shared;
    return shared;
}

// A loopback port that takes connections into its backlog and never answers.
class BlackHole {
public:
    BlackHole()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 64);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~BlackHole() { ::close(fd_); }
    const std::string& url() const { return url_; }

private:
    int fd_ = -1;
    std::string url_;
};

// Builds the app's scene on the real client and device and runs its start
// hooks and first frame.
double startToFirstFrame(const std::string& backend, const std::string& referral, const std::filesystem::path& dataDir)
{
    const auto begin = std::chrono::steady_clock::now();
    AppConfig config;
    config.backendBaseUrl = backend;
    config.referralHost = referral;
    config.dataDir = dataDir.string();
    platform::SystemDevice device(dataDir);
    platform::CurlHttpClient http;
    engine::SettingsStore settings((dataDir / "settings.json").string());
    engine::Scene scene;
    scene.log().keepInMemory(false);
    scene.setSettings(&settings);
    scene.provide<platform::Device>(&device);
    platform::pumpEachFrame(scene, http);
    buildAppScene(scene, config);
    scene.load();
    scene.frame(1.0 / 60.0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_StartToFirstFrame(benchmark::State& state)
{
    const std::string url = server().process->url();
    if (url.empty()) {
        state.SkipWithError("zorvane-server did not start");
        return;
    }
    testing_support::TempDir data;
    // A registered installation, as on every start but the first.
    startToFirstFrame(url, url, data.path());
    for (auto _ : state)
        state.SetIterationTime(startToFirstFrame(url, url, data.path()));
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ProgramOneFrameRun(benchmark::State& state)
{
    const std::string url = server().process->url();
    if (url.empty()) {
        state.SkipWithError("zorvane-server did not start");
        return;
    }
    testing_support::TempDir data;
    const std::vector<std::string> args { "--backend", url, "--referral", url, "--data-dir",
        (data.path() / "app").string(), "--headless", "--run-seconds", "0", "--log", (data.path() / "log").string() };
    e2e::runProgram(kBin / "zorvane", args, data.path(), 30);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        auto run = e2e::runProgram(kBin / "zorvane", args, data.path(), 30);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        if (run.exitStatus != 0)
            state.SkipWithError("zorvane did not exit with 0");
    }
}
BENCHMARK(BM_ProgramOneFrameRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartWithBlackHoledReferralHost(benchmark::State& state)
{
    const std::string url = server().process->url();
    if (url.empty()) {
        state.SkipWithError("zorvane-server did not start");
        return;
    }
    BlackHole hole;
    testing_support::TempDir data;
    startToFirstFrame(url, url, data.path());
    for (auto _ : state)
        state.SetIterationTime(startToFirstFrame(url, hole.url(), data.path()));
    state.counters["ip_fetch_timeout_s"] = AppConfig {}.ipFetchTimeoutSeconds;
}
BENCHMARK(BM_StartWithBlackHoledReferralHost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
