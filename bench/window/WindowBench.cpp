// Speed and memory of the app in its window:
//   launch    from starting the process to the end of its first drawn frame
//             (the script quits at time 0, so the run is start-up, one frame,
//             and shutdown; shutdown is reported apart)
//   idle      CPU time of the idle home screen over 10 s, as % of one core
//   memory    peak resident memory once every screen has been opened
//   screens   CPU of each screen while it is shown (idle) or animated (the
//             lucky ring, the wheels spinning and landing, scratching, the
//             snake), as % of one core, on the software renderer, at
//             540 x 960 and 1080 x 1920, each with the ads off (no ad comes
//             and the push prompt was answered in an earlier run) and with
//             the default ads and prompt, as a first start shows them. The
//             label says which: "lucky_spin_spinning 1080x1920 ads".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string binDir()
{
    const char* dir = std::getenv("ZORVANE_BIN_DIR");
    return dir ? dir : ZORVANE_BIN_DIR;
}

std::string appPath()
{
    const char* app = std::getenv("ZORVANE_APP");
    return app ? app : binDir() + "/zorvane";
}

pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        if (!std::getenv("ZORVANE_BENCH_DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// A server on a free loopback port, stopped by its pid.
struct Server {
    fs::path dir;
    pid_t pid = -1;
    std::string url;

    explicit Server(const fs::path& d)
        : dir(d)
    {
        fs::create_directories(dir);
        pid = spawn({ binDir() + "/zorvane-server", "serve", "--listen", "127.0.0.1:0", "--database",
                        "sqlite:" + (dir / "db.sqlite").string() },
            (dir / "out.txt").string(), (dir / "err.txt").string());
        for (int i = 0; i < 100 && url.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(dir / "out.txt");
            std::string word;
            while (in >> word)
                if (word.rfind("http://127.0.0.1:", 0) == 0)
                    url = word;
        }
    }
    ~Server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct Run {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

Run runApp(const Server& server, const fs::path& dir, const std::string& script, std::optional<double> runSeconds = {})
{
    fs::create_directories(dir / "data");
    std::ofstream(dir / "run.script") << script;
    std::vector<std::string> args { appPath(), "--backend", server.url, "--referral", server.url, "--data-dir",
        (dir / "data").string(), "--log", (dir / "app.log").string(), "--script", (dir / "run.script").string() };
    if (runSeconds) {
        args.push_back("--run-seconds");
        args.push_back(std::to_string(*runSeconds));
    }
    auto begin = Clock::now();
    pid_t pid = spawn(args, (dir / "app.out").string(), (dir / "app.err").string());
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.maxRssKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

fs::path scratchDir(const std::string& name)
{
    return fs::temp_directory_path() / ("zorvane-window-bench-" + std::to_string(getpid())) / name;
}

void BM_LaunchToFirstFrame(benchmark::State& state)
{
    Server server(scratchDir("server"));
    if (server.url.empty()) {
        state.SkipWithError("the server did not start");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // Quitting at time 0 ends the loop right after the first drawn frame.
        Run run = runApp(server, scratchDir("launch" + std::to_string(n++)), "at 0 quit\n");
        if (run.status != 0) {
            state.SkipWithError("the app failed");
            return;
        }
        state.SetIterationTime(run.wallSeconds);
    }
}
BENCHMARK(BM_LaunchToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// User plus system CPU seconds of a running process, from /proc.
double cpuSecondsOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_IdleHomeScreenCpu(benchmark::State& state)
{
    Server server(scratchDir("server-idle"));
    for (auto _ : state) {
        // 10 s of the standing home screen, after 3 s for start-up and the
        // start-up requests.
        fs::path dir = scratchDir("idle");
        fs::create_directories(dir / "data");
        pid_t pid = spawn({ appPath(), "--backend", server.url, "--referral", server.url, "--data-dir",
                              (dir / "data").string(), "--log", (dir / "app.log").string(), "--run-seconds", "14" },
            (dir / "app.out").string(), (dir / "app.err").string());
        std::this_thread::sleep_for(std::chrono::seconds(3));
        double before = cpuSecondsOf(pid);
        auto begin = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double used = cpuSecondsOf(pid) - before;
        double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        int status = 0;
        rusage usage {};
        wait4(pid, &status, 0, &usage);
        state.counters["cpu_percent_of_one_core"] = 100.0 * used / wall;
        state.counters["max_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
}
BENCHMARK(BM_IdleHomeScreenCpu)->Unit(benchmark::kSecond)->Iterations(1);

void BM_MemoryAfterEveryScreen(benchmark::State& state)
{
    Server server(scratchDir("server-mem"));
    // Opens every screen once (the activity screens by their openers), then quits.
    const char* script = "at 0.5 call ActivityScreens.OpenActivities\n"
                         "at 1.0 call ActivityScreens.OpenSpinWheel\n"
                         "at 1.5 call ActivityScreens.ShowHome\n"
                         "at 1.6 call ActivityScreens.OpenLuckySpin\n"
                         "at 2.0 call ActivityScreens.ShowHome\n"
                         "at 2.1 call ActivityScreens.OpenScratchWin\n"
                         "at 2.5 call ActivityScreens.ShowHome\n"
                         "at 2.6 call ActivityScreens.OpenCalculatorScreen\n"
                         "at 3.0 call ActivityScreens.ShowHome\n"
                         "at 3.1 call ActivityScreens.OpenWithdraw\n"
                         "at 3.5 call ActivityScreens.ShowHome\n"
                         "at 3.6 show SnakeScreen\n"
                         "at 3.7 call Game.StartGame\n"
                         "at 5.0 quit\n";
    for (auto _ : state) {
        Run run = runApp(server, scratchDir("memory"), script);
        if (run.status != 0) {
            std::ifstream err(scratchDir("memory") / "app.err");
            std::stringstream text;
            text << err.rdbuf();
            state.SkipWithError(("the app failed: " + text.str()).c_str());
            return;
        }
        state.counters["max_rss_mb"] = static_cast<double>(run.maxRssKb) / 1024.0;
    }
}
BENCHMARK(BM_MemoryAfterEveryScreen)->Unit(benchmark::kSecond)->Iterations(1);

// A script that opens a screen at 1 s and keeps it busy from 2 s on; the CPU
// is measured from 3 s to 3 + seconds.
struct ScreenCase {
    const char* name;
    std::string script;
    double seconds;
};

std::string scratchStroke(double from, double to, double scale)
{
    // A card ready at 3 s (2 s cover, 1 s ready), then a finger rubbing back
    // and forth across it at 60 moves a second.
    std::ostringstream out;
    auto point = [scale](double x, double y) {
        return std::to_string(static_cast<int>(x * scale)) + " " + std::to_string(static_cast<int>(y * scale));
    };
    out << "at " << from << " pointer " << point(150, 300) << " down\n";
    int i = 0;
    for (double t = from + 0.016; t < to; t += 1.0 / 60, ++i) {
        double x = 150 + 240 * std::fabs(std::sin(i * 0.09));
        double y = 300 + 200 * std::fabs(std::cos(i * 0.05));
        out << "at " << t << " pointer " << point(x, y) << " move\n";
    }
    out << "at " << to << " pointer " << point(150, 300) << " up\n";
    return out.str();
}

// A spin as soon as the last one has landed and its result was closed, from
// 2.9 s on.
std::string spins(const std::string& wheel)
{
    std::ostringstream out;
    for (double at = 2.9; at < 12; at += 3.6)
        out << "at " << at - 0.1 << " hide " << wheel << "WinPanel\n"
            << "at " << at << " call " << wheel << ".SpinWheelNow\n";
    return out.str();
}

// scale: window pixels per pixel of a 540 x 960 window, for the pointer.
std::vector<ScreenCase> screenCases(double scale = 1)
{
    const std::string activities = "at 0.5 call ActivityScreens.OpenActivities\n";
    return {
        { "home_idle", "", 5 },
        { "spin_wheel_idle", activities + "at 1 call ActivityScreens.OpenSpinWheel\n", 5 },
        // A spin lasts 1.6 s; measured while it turns.
        { "spin_wheel_spinning", activities + "at 1 call ActivityScreens.OpenSpinWheel\n" + spins("SpinWheel"), 5 },
        { "lucky_spin_spinning", activities + "at 1 call ActivityScreens.OpenLuckySpin\n" + spins("LuckySpin"), 5 },
        { "lucky_spin_ring", activities + "at 1 call ActivityScreens.OpenLuckySpin\n", 5 },
        { "scratch_rubbing", activities + "at 0.9 call ActivityScreens.OpenScratchWin\nat 1 call ScratchWin.makeCardReadyForScratch\n"
                + scratchStroke(4.5, 10.5, scale), 5 },
        { "math_quiz_idle", activities + "at 1 call ActivityScreens.OpenCalculatorScreen\n", 5 },
        { "withdraw_idle", activities + "at 1 call ActivityScreens.OpenWithdraw\n", 5 },
        { "snake_playing", "at 1 call SnakeScreen.Open\nat 2.8 call Game.StartGame\n", 2.5 },
    };
}

struct WindowSize {
    int width, height;
};
constexpr WindowSize kSizes[] = { { 540, 960 }, { 1080, 1920 } };

// Arguments: the screen case, the window size (an index of kSizes), and
// whether the default ads run (1) or none comes (0).
void BM_ScreenCpu(benchmark::State& state)
{
    const WindowSize size = kSizes[static_cast<std::size_t>(state.range(1))];
    const ScreenCase screen = screenCases(size.width / 540.0)[static_cast<std::size_t>(state.range(0))];
    const bool ads = state.range(2) != 0;
    const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
    state.SetLabel(std::string(screen.name) + " " + sizeText + (ads ? " ads" : " no-ads"));
    Server server(scratchDir("server-screen"));
    for (auto _ : state) {
        fs::path dir = scratchDir(std::string("screen-") + screen.name + "-" + sizeText + (ads ? "-ads" : ""));
        fs::create_directories(dir / "data");
        // The scratch card is ready at 4 s and rubbed from 4.5 s; the others are busy by 3 s.
        const double start = std::string(screen.name) == "scratch_rubbing" ? 5.0 : 3.0;
        std::ofstream(dir / "app.toml") << (ads ? "" : "[ads]\nfill_rate = 0\n");
        if (!ads)
            std::ofstream(dir / "data" / "push-permission") << "denied\n";
        std::ofstream(dir / "run.script") << screen.script << "at " << start + screen.seconds + 1 << " quit\n";
        pid_t pid = spawn({ appPath(), "--config", (dir / "app.toml").string(), "--backend", server.url, "--referral",
                              server.url, "--data-dir", (dir / "data").string(), "--log", (dir / "app.log").string(),
                              "--script", (dir / "run.script").string(), "--window-size", sizeText },
            (dir / "app.out").string(), (dir / "app.err").string());
        auto launched = Clock::now();
        std::this_thread::sleep_until(launched + std::chrono::duration<double>(start));
        double before = cpuSecondsOf(pid);
        auto begin = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(screen.seconds));
        double used = cpuSecondsOf(pid) - before;
        double wall = std::chrono::duration<double>(Clock::now() - begin).count();
        int status = 0;
        waitpid(pid, &status, 0);
        state.counters["cpu_percent_of_one_core"] = 100.0 * used / wall;
    }
}
void screenArguments(benchmark::internal::Benchmark* bench)
{
    const auto cases = static_cast<std::int64_t>(screenCases().size());
    for (std::int64_t screen = 0; screen < cases; ++screen)
        for (std::int64_t size = 0; size < 2; ++size)
            for (std::int64_t ads = 0; ads < 2; ++ads)
                bench->Args({ screen, size, ads });
}
BENCHMARK(BM_ScreenCpu)->Apply(screenArguments)->Unit(benchmark::kSecond)->Iterations(1);

struct Cleanup {
    ~Cleanup()
    {
        std::error_code ignored;
        fs::remove_all(fs::temp_directory_path() / ("zorvane-window-bench-" + std::to_string(getpid())), ignored);
    }
} cleanup;

} // namespace
