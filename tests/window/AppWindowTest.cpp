// The app in a real X window (Xvfb), played by a script and by injected X
// mouse events, against a real server on loopback.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
// Xlib's macros (None, Bool, Status) must come after GoogleTest's templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string binDir()
{
    const char* dir = std::getenv("ZORVANE_BIN_DIR");
    return dir ? dir : "";
}

// The app under test: the built zorvane, or ZORVANE_APP.
std::string appPath()
{
    const char* app = std::getenv("ZORVANE_APP");
    return app ? app : binDir() + "/zorvane";
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err,
    const std::map<std::string, std::string>& env = {}, int keepFd = -1)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        for (auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        (void)keepFd;
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a child, at most `limit`; kills it (by its pid) when it overstays.
std::optional<int> waitFor(pid_t pid, std::chrono::seconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
}

// Alive and not a zombie.
bool processRuns(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    return stat >> pidText >> name >> state && state != "Z";
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!waitFor(pid, 10s))
        ADD_FAILURE() << "pid " << pid << " did not stop";
}

struct AppInWindow : ::testing::Test {
    fs::path dir;
    pid_t xvfb = -1, server = -1;
    std::string display, url;

    void SetUp() override
    {
        if (!fs::exists("/usr/bin/Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        dir = fs::temp_directory_path() / ("zorvane-app-window-" + std::to_string(getpid()));
        fs::create_directories(dir);

        // In full test runs an Xvfb has now and then exited right after it
        // named its display; another one is started then, and what the last
        // one said is shown if none stays.
        std::string said;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            const fs::path log = dir / ("xvfb-" + std::to_string(attempt) + ".err");
            if (startDisplay(log))
                break;
            stop(xvfb);
            xvfb = -1;
            display.clear();
            said = readFile(log);
            std::cerr << "Xvfb try " << attempt << " did not stay up; it said: " << said << "\n";
        }
        ASSERT_FALSE(display.empty()) << "no Xvfb stayed up; the last one said: " << said;

        server = spawn({ binDir() + "/zorvane-server", "serve", "--listen", "127.0.0.1:0", "--database",
                           "sqlite:" + (dir / "db.sqlite").string() },
            dir / "server.out", dir / "server.err");
        for (int i = 0; i < 200 && url.empty(); ++i) {
            std::this_thread::sleep_for(50ms);
            std::istringstream words(readFile(dir / "server.out"));
            std::string word;
            while (words >> word)
                if (word.rfind("http://127.0.0.1:", 0) == 0)
                    url = word;
        }
        ASSERT_FALSE(url.empty()) << readFile(dir / "server.err");
    }

    // Starts Xvfb on a free display (it writes the number to a pipe) and
    // checks that the display takes a connection.
    bool startDisplay(const fs::path& log)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        xvfb = fork();
        if (xvfb == 0) {
            close(fds[0]);
            std::freopen(log.c_str(), "w", stderr);
            std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "720x1280x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[32] = {};
        ssize_t n = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (n <= 0)
            return false;
        display = ":" + std::string(number, static_cast<std::size_t>(n - (number[n - 1] == '\n' ? 1 : 0)));
        for (int i = 0; i < 40 && processRuns(xvfb); ++i) {
            if (Display* x = XOpenDisplay(display.c_str())) {
                XCloseDisplay(x);
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    void TearDown() override
    {
        stop(server);
        stop(xvfb); // after the app: an app whose X server goes dies with an X error
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // By default no ad comes: a full-screen ad would take the clicks meant
    // for the screens.
    pid_t startApp(const std::string& script, const std::string& settings = "[ads]\nfill_rate = 0\n",
        const std::vector<std::string>& more = {})
    {
        std::ofstream(dir / "run.script") << script;
        std::ofstream(dir / "app.toml") << settings;
        fs::create_directories(dir / "data");
        std::vector<std::string> args { appPath(), "--config", (dir / "app.toml").string(), "--backend", url, "--referral",
            url, "--data-dir", (dir / "data").string(), "--log", (dir / "app.log").string(), "--script",
            (dir / "run.script").string() };
        args.insert(args.end(), more.begin(), more.end());
        return spawn(args,
            dir / "app.out", dir / "app.err",
            { { "DISPLAY", display }, { "SDL_AUDIODRIVER", "dummy" }, { "MESA_SHADER_CACHE_DISABLE", "true" } });
    }

    // Once SHOT has been taken (the screen it shows is up), presses the
    // window at (px, py) through the X server.
    void clickOnceShot(const fs::path& shot, int tries, int px, int py);
    void expectEndsWell(pid_t app);
    // Each screenshot is there, drawn (not one flat colour), of the given size
    // when one is given, and unlike every other.
    static void expectDrawnAndDistinct(const fs::path& shots, const std::vector<std::string>& names,
        std::optional<std::pair<int, int>> size = std::nullopt);
};

struct Picture {
    int width = 0, height = 0;
    std::vector<Uint32> pixels;
    bool flat() const
    {
        return std::all_of(pixels.begin(), pixels.end(), [&](Uint32 p) { return p == pixels.front(); });
    }
};

std::optional<Picture> load(const fs::path& path)
{
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded)
        return std::nullopt;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    Picture picture { rgba->w, rgba->h, {} };
    for (int y = 0; y < rgba->h; ++y) {
        auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch);
        picture.pixels.insert(picture.pixels.end(), row, row + rgba->w);
    }
    SDL_FreeSurface(rgba);
    return picture;
}

// Finds the app's top-level window by its title.
Window findWindow(Display* x, Window from, const char* title)
{
    char* name = nullptr;
    if (XFetchName(x, from, &name) && name) {
        bool match = std::string(name) == title;
        XFree(name);
        if (match)
            return from;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, from, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findWindow(x, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// A left click at a window pixel. The pointer really moves there (the X
// server sends the window its motion), then the button goes down and up:
// SDL takes a button's position from the pointer's last motion.
void click(Display* x, Window window, int px, int py)
{
    XWarpPointer(x, 0, window, 0, 0, 0, 0, px, py);
    XFlush(x);
    std::this_thread::sleep_for(300ms);
    for (int type : { ButtonPress, ButtonRelease }) {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = x;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(x);
        event.xbutton.x = px;
        event.xbutton.y = py;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent(x, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XFlush(x);
        std::this_thread::sleep_for(150ms);
    }
}

void AppInWindow::clickOnceShot(const fs::path& shot, int tries, int px, int py)
{
    // On a loaded machine the display has once refused a connection here;
    // a dead Xvfb is told apart from a slow one.
    Display* x = nullptr;
    for (int i = 0; i < 100 && !(x = XOpenDisplay(display.c_str())); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(x) << "cannot open display " << display << ": Xvfb "
                   << (processRuns(xvfb) ? "still runs" : "has exited");
    for (int i = 0; i < tries && !fs::exists(shot); ++i)
        std::this_thread::sleep_for(50ms);
    Window window = findWindow(x, DefaultRootWindow(x), "Zorvane");
    ASSERT_NE(window, 0u) << "no window titled Zorvane on " << display;
    click(x, window, px, py);
    XCloseDisplay(x);
}

void AppInWindow::expectEndsWell(pid_t app)
{
    auto status = waitFor(app, 60s);
    ASSERT_TRUE(status) << "the app did not end";
    EXPECT_EQ(*status, 0) << readFile(dir / "app.err");
}

void AppInWindow::expectDrawnAndDistinct(const fs::path& shots, const std::vector<std::string>& names,
    std::optional<std::pair<int, int>> size)
{
    std::vector<Picture> pictures;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto picture = load(shots / (name + ".png"));
        ASSERT_TRUE(picture) << "no screenshot";
        if (size) {
            EXPECT_EQ(picture->width, size->first);
            EXPECT_EQ(picture->height, size->second);
        }
        EXPECT_FALSE(picture->flat());
        for (std::size_t i = 0; i < pictures.size(); ++i)
            EXPECT_FALSE(pictures[i].pixels == picture->pixels) << "the same picture as " << names[i];
        pictures.push_back(std::move(*picture));
    }
}

TEST_F(AppInWindow, EveryScreenIsDrawnAndASpinClickedInTheWindowReachesTheServer)
{
    const fs::path shots = ZORVANE_SCREENSHOT_DIR;
    fs::create_directories(shots);
    const std::vector<std::string> screens { "push-prompt", "home", "activities", "spin-wheel", "lucky-spin",
        "scratch-card", "math-quiz", "withdraw", "snake", "history", "earn-more", "winners" };
    for (const auto& name : screens)
        fs::remove(shots / (name + ".png"));
    auto shot = [&](const std::string& name) { return " screenshot " + (shots / (name + ".png")).string() + "\n"; };
    // The spin screen stays open from 11 s to 16 s for the click.
    // The push permission prompt of a first start comes first; "Not now".
    std::string script = "at 1.0" + shot("push-prompt") + "at 1.2 call PushPermissionPrompt.NotNow\n" + "at 1.5"
        + shot("home") + "at 1.6 call ActivityScreens.OpenActivities\n"
        + "at 2.2" + shot("activities") + "at 2.3 call ActivityScreens.OpenLuckySpin\n"
        + "at 3.0" + shot("lucky-spin") + "at 3.1 call ActivityScreens.ShowHome\n"
        + "at 3.2 call ActivityScreens.OpenScratchWin\n" + "at 3.9" + shot("scratch-card")
        + "at 4.0 call ActivityScreens.ShowHome\n" + "at 4.1 call ActivityScreens.OpenCalculatorScreen\n" + "at 4.8"
        + shot("math-quiz") + "at 4.9 call ActivityScreens.ShowHome\n" + "at 5.0 call ActivityScreens.OpenWithdraw\n"
        + "at 5.7" + shot("withdraw") + "at 5.8 call ActivityScreens.ShowHome\n" + "at 5.9 show SnakeScreen\n"
        + "at 6.0 call Game.StartGame\n" + "at 7.0" + shot("snake") + "at 7.1 hide SnakeScreen\n"
        + "at 7.2 call ActivityScreens.ShowHome\n" + "at 7.3 call ActivityScreens.OpenTransaction\n" + "at 7.8"
        + shot("history") + "at 7.9 call TransactionScreen.Leave\n" + "at 8.0 call ActivityScreens.OpenEarnMorePanel\n"
        + "at 8.8" + shot("earn-more") + "at 8.9 call EarnMoreScreen.Leave\n"
        + "at 9.0 call ActivityScreens.OpenWinnerList\n" + "at 9.6" + shot("winners")
        + "at 9.7 call WinnerListScreen.Leave\n" + "at 10.0 call ActivityScreens.OpenSpinWheel\n" + "at 11.0"
        + shot("spin-wheel") + "at 16.0 quit\n";
    pid_t app = startApp(script);
    ASSERT_GT(app, 0);

    // Once the spin screen is up, press its button: canvas (0, -600) in the default 540 x 960 window.
    ASSERT_NO_FATAL_FAILURE(clickOnceShot(shots / "spin-wheel.png", 300, 270, 780));

    ASSERT_NO_FATAL_FAILURE(expectEndsWell(app));

    ASSERT_NO_FATAL_FAILURE(expectDrawnAndDistinct(shots, screens, std::pair{ 540, 960 }));
    // The server answered the spin's turn store.
    EXPECT_NE(readFile(dir / "server.err").find("POST /zorvane2/NewDesign/SpinStore.php 200"), std::string::npos)
        << readFile(dir / "server.err");
}

// Every screen in a window of a full-size phone's 1080 x 1920 pixels, kept for
// a look by eye (build/screenshots/1080x1920/): drawn at the window's size.
TEST_F(AppInWindow, EveryScreenIsDrawnInAFullSizeWindow)
{
    const fs::path shots = fs::path(ZORVANE_SCREENSHOT_DIR) / "1080x1920";
    fs::create_directories(shots);
    const std::vector<std::string> screens { "home", "activities", "spin-wheel", "lucky-spin", "scratch-card", "math-quiz",
        "withdraw", "snake", "history", "earn-more", "winners" };
    for (const auto& name : screens)
        fs::remove(shots / (name + ".png"));
    auto shot = [&](const std::string& name) { return " screenshot " + (shots / (name + ".png")).string() + "\n"; };
    std::string script = "at 1.0 call PushPermissionPrompt.NotNow\n" + std::string("at 1.3") + shot("home")
        + "at 1.4 call ActivityScreens.OpenActivities\n" + "at 1.9" + shot("activities")
        + "at 2.0 call ActivityScreens.OpenSpinWheel\n" + "at 2.6" + shot("spin-wheel")
        + "at 2.7 call ActivityScreens.OpenLuckySpin\n" + "at 3.3" + shot("lucky-spin")
        + "at 3.4 call ActivityScreens.OpenScratchWin\n" + "at 4.0" + shot("scratch-card")
        + "at 4.1 call ActivityScreens.OpenCalculatorScreen\n" + "at 4.7" + shot("math-quiz")
        + "at 4.8 call ActivityScreens.OpenWithdraw\n" + "at 5.4" + shot("withdraw")
        + "at 5.5 call ActivityScreens.ShowHome\n" + "at 5.6 show SnakeScreen\n" + "at 5.7 call Game.StartGame\n"
        + "at 6.5" + shot("snake") + "at 6.6 hide SnakeScreen\n" + "at 6.7 call ActivityScreens.ShowHome\n"
        + "at 6.8 call ActivityScreens.OpenTransaction\n" + "at 7.3" + shot("history")
        + "at 7.4 call TransactionScreen.Leave\n" + "at 7.5 call ActivityScreens.OpenEarnMorePanel\n" + "at 8.2"
        + shot("earn-more") + "at 8.3 call EarnMoreScreen.Leave\n" + "at 8.4 call ActivityScreens.OpenWinnerList\n"
        + "at 9.0" + shot("winners") + "at 9.2 quit\n";
    pid_t app = startApp(script, "[ads]\nfill_rate = 0\n", { "--window-size", "1080x1920" });
    ASSERT_GT(app, 0);
    ASSERT_NO_FATAL_FAILURE(expectEndsWell(app));
    ASSERT_NO_FATAL_FAILURE(expectDrawnAndDistinct(shots, screens, std::pair{ 1080, 1920 }));
}

// Before, during and after a play of each activity, kept for a look by eye
// (build/screenshots/states/); each must be drawn and differ from the others.
TEST_F(AppInWindow, EveryActivityIsScreenshottedBeforeDuringAndAfterAPlay)
{
    const fs::path shots = fs::path(ZORVANE_SCREENSHOT_DIR) / "states";
    fs::remove_all(shots);
    fs::create_directories(shots);
    std::vector<std::string> names;
    // The first start's push permission prompt is answered before any play, so
    // it covers none of the pictures.
    std::string script = "at 0.5 call ActivityScreens.OpenActivities\nat 1.2 call PushPermissionPrompt.NotNow\n";
    auto at = [&](double t, const std::string& line) { script += "at " + std::to_string(t) + " " + line + "\n"; };
    auto shot = [&](double t, const std::string& name) {
        names.push_back(name);
        at(t, "screenshot " + (shots / (name + ".png")).string());
    };
    // Spin wheel: standing, turning, slowing down to its prize, the prize card.
    at(2.0, "call ActivityScreens.OpenSpinWheel");
    shot(2.5, "spin-before");
    at(2.6, "call SpinWheel.SpinWheelNow");
    shot(3.2, "spin-during");
    shot(5.7, "spin-landing");
    // Once the card has faded in and its coins have reached the balance.
    shot(7.4, "spin-after");
    at(7.5, "call SpinWheel.AfterWonButton");
    // Lucky spin: a new player has no lucky turns yet, so its limit card.
    at(7.6, "call ActivityScreens.OpenLuckySpin");
    shot(8.2, "lucky-no-chances");
    // Scratch card: the cover being readied, rubbed, the prize.
    at(8.5, "call ActivityScreens.OpenScratchWin");
    at(8.6, "call ScratchWin.makeCardReadyForScratch");
    shot(9.0, "scratch-wait");
    shot(11.8, "scratch-before");
    at(12.0, "pointer 160 330 down");
    for (int i = 1; i < 60; ++i)
        at(12.0 + i / 60.0, "pointer " + std::to_string(160 + (i * 37) % 220) + " " + std::to_string(330 + (i * 23) % 180) + " move");
    at(13.0, "pointer 300 450 up");
    shot(13.1, "scratch-during");
    at(13.2, "call ScratchWin.WonPoint");
    shot(13.6, "scratch-after");
    // Math quiz: a question, a picked answer waiting for its result, the result.
    at(13.8, "call ActivityScreens.OpenCalculatorScreen");
    shot(14.3, "quiz-before");
    at(14.4, "call CalculatorScreen.selectAnswer1");
    shot(14.8, "quiz-during");
    shot(16.8, "quiz-after");
    // Withdraw: the form, a refused amount.
    at(17.0, "call ActivityScreens.OpenWithdraw");
    at(17.2, "set Withdraw.withdrawCoins 100");
    at(17.3, "call Withdraw.WithdrawNow");
    shot(17.6, "withdraw-refused");
    // Snake: the menu, a game, the game over.
    at(17.8, "call ActivityScreens.ShowHome");
    at(17.9, "call SnakeScreen.Open");
    shot(18.3, "snake-menu");
    at(18.4, "call Game.StartGame");
    shot(19.0, "snake-playing");
    at(19.1, "call Game.ShowGameOver");
    shot(19.6, "snake-gameover");
    at(20.0, "quit");

    pid_t app = startApp(script);
    ASSERT_GT(app, 0);
    ASSERT_NO_FATAL_FAILURE(expectEndsWell(app));
    ASSERT_NO_FATAL_FAILURE(expectDrawnAndDistinct(shots, names));
}

// The daily and watch rewards as a player meets them, kept for a look by eye
// (build/screenshots/rewards/): the coins on their way from the card to the
// balance, the balance after them, the wait for the video, and the home
// screen after the back key left the watch reward's card, which went with
// its screen.
TEST_F(AppInWindow, TheRewardResultsFlyToTheBalanceAndTheWatchCardGoesWithItsScreen)
{
    const fs::path shots = fs::path(ZORVANE_SCREENSHOT_DIR) / "rewards";
    fs::remove_all(shots);
    fs::create_directories(shots);
    std::vector<std::string> names;
    std::string script = "at 1.2 call PushPermissionPrompt.NotNow\n";
    auto at = [&](double t, const std::string& line) { script += "at " + std::to_string(t) + " " + line + "\n"; };
    auto shot = [&](double t, const std::string& name) {
        names.push_back(name);
        at(t, "screenshot " + (shots / (name + ".png")).string());
    };
    at(2.0, "call ActivityScreens.OpenDailyWin");
    at(2.6, "call DailyWin.OnclickDailyWin");
    shot(2.95, "daily-coins-flying");
    shot(4.4, "daily-collected");
    at(4.6, "call ActivityScreens.OpenWatchandWin");
    at(5.2, "call WatchandWin.onClickWinButton");
    shot(5.6, "watch-loading");
    // The video is up from 6.2 and may be closed from 8.2, when it pays; the
    // back key closes it and never reaches the screen behind.
    at(9.0, "key escape press");
    shot(9.35, "watch-coins-flying");
    shot(10.8, "watch-paid");
    at(11.0, "key escape press");
    shot(11.5, "watch-left");
    at(11.8, "quit");
    pid_t app = startApp(script, "[ads]\nload_delay_seconds = 1\nad_seconds = 2\n");
    ASSERT_GT(app, 0);
    ASSERT_NO_FATAL_FAILURE(expectEndsWell(app));
    ASSERT_NO_FATAL_FAILURE(expectDrawnAndDistinct(shots, names));
    const std::string log = readFile(dir / "app.log");
    EXPECT_NE(log.find("Rewarded video ad did close."), std::string::npos) << log;
}

// The home screen, the three reward screens and an ad over them, each kept
// as a screenshot; the ad's close button, clicked through the X server once
// its countdown has run out, lets the next ad up.
TEST_F(AppInWindow, TheHomeAndRewardScreensAndAnAdAreDrawnAndTheAdCloses)
{
    const fs::path shots = ZORVANE_SCREENSHOT_DIR;
    fs::create_directories(shots);
    const std::vector<std::string> screens { "home-rewards", "daily-reward", "watch-and-win", "share-and-win",
        "ad-countdown", "ad-closable" };
    for (const auto& name : screens)
        fs::remove(shots / (name + ".png"));
    auto shot = [&](const std::string& name) { return " screenshot " + (shots / (name + ".png")).string() + "\n"; };
    // The mediation configuration and its interstitial take 2.5 s each: the
    // ad is up at about 5 s, closable 4 s later, unpaced, once the player has
    // left the reward screens (interstitials wait for a break).
    // The push permission prompt of a first start is answered first.
    std::string script = "at 1.2 call PushPermissionPrompt.NotNow\n" + std::string("at 2.0") + shot("home-rewards")
        + "at 2.1 call ActivityScreens.OpenDailyWin\n"
        + "at 2.6" + shot("daily-reward") + "at 2.7 call ActivityScreens.OpenWatchandWin\n" + "at 3.2"
        + shot("watch-and-win") + "at 3.3 call ActivityScreens.OpenShareWin\n" + "at 3.8" + shot("share-and-win")
        + "at 4.0 hide ShareWinScreen\nat 4.0 hide WatchandWinScreen\nat 4.0 hide DailyWinScreen\n"
        + "at 4.0 show HomeScreen\n"
        + "at 6.5" + shot("ad-countdown") + "at 10.0" + shot("ad-closable") + "at 22.0 quit\n";
    pid_t app = startApp(script,
        "[ads]\nload_delay_seconds = 2.5\nad_seconds = 4\nfirst_run_quiet_minutes = 0\nstart_quiet_seconds = 0\n"
        "min_seconds_between_ads = 0\n");
    ASSERT_GT(app, 0);

    // The close button: canvas (380, 760) in the default 540 x 960 window.
    ASSERT_NO_FATAL_FAILURE(clickOnceShot(shots / "ad-closable.png", 600, 460, 100));

    ASSERT_NO_FATAL_FAILURE(expectEndsWell(app));

    ASSERT_NO_FATAL_FAILURE(expectDrawnAndDistinct(shots, screens));
    const std::string log = readFile(dir / "app.log");
    EXPECT_NE(log.find("ads Availablee"), std::string::npos) << log;
    // Behind the interstitial waited the ad network's rewarded video.
    EXPECT_NE(log.find("RewardedVideo ad logged impression."), std::string::npos) << "the ad was not closed\n" << log;
}

} // namespace
