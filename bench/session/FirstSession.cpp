// A player's first session, headless, on the scene the program builds and a
// local zorvane-server in reward mode: the player waits for home, answers the
// push prompt, takes the daily reward, spins both wheels, answers quiz
// questions, watches videos for coins and looks at the winners, over and
// over for the session's length. Full-screen ads are closed a second after
// they can be, as a player does; nothing is pressed while one is up.
//
// The scene runs on its own clock (frames of 1/60 s) with the real network:
// while a request is under way each frame waits a millisecond of real time,
// so a 10-minute session takes seconds. It prints every full-screen ad, the
// seconds they covered, and when home first became usable (home shown, the
// login gone, no ad and no prompt over it). Before each step, once nothing is
// under way, it compares the balance the app shows with the server's
// (`admin player show`), and for every ad that came over an activity's result
// it notes how long the result had been readable.
//
// With --days 2 the app is started again on the same data folder for a
// second session (a later day's start: not a first run).
//
//   bench_first_session [--minutes M] [--days N] [--quiet]

#include "tests/e2e/Processes.h"
#include "tests/platform/TempDir.h"

#include "app/ads/AdServices.h"
#include "app/config/AppConfig.h"
#include "app/core/GameManager.h"
#include "app/scene/AppScene.h"
#include "app/scene/ResultReveal.h"

#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "engine/Widgets.h"
#include "engine/ui/EventSystem.h"
#include "platform/ads/AdStage.h"
#include "platform/ads/SimulatedAds.h"
#include "platform/device/SystemDevice.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/push/PermissionCard.h"
#include "platform/push/SimulatedPush.h"
#include "protocol/ReferralCode.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::filesystem::path kBin = ZORVANE_BENCH_BIN_DIR;
constexpr double kFrame = 1.0 / 60.0;
// How long a player takes to react to something new on screen.
constexpr double kReaction = 1.0;
// Home counts as usable once it stays free of ads and prompts this long.
constexpr double kUsableStretch = 5.0;

struct Step {
    std::string what;
    std::function<void()> act;
    double thenWait = 1;
};

class Session {
public:
    // serverBalance: the balance the server keeps for this data folder's device.
    Session(const std::string& url, const std::filesystem::path& dataDir, std::function<long()> serverBalance)
        : device_(std::make_unique<platform::SystemDevice>(dataDir, "true")),
          push_({}, dataDir / "push-permission"), serverBalance_(std::move(serverBalance))
    {
        config_.backendBaseUrl = url;
        config_.referralHost = url;
        config_.dataDir = dataDir.string();
        config_.seed = 0x5e55;
        settings_ = std::make_unique<engine::SettingsStore>((dataDir / "settings.json").string(), &scene.log());
        scene.log().keepInMemory(false);
        scene.setSettings(settings_.get());
        scene.provide<platform::Device>(device_.get());
        platform::pumpEachFrame(scene, http_);
        // As in the window: the prompt is a card the player answers.
        push_.setPresenter([this](platform::PushService::PromptHandler answer) {
            platform::showPermissionCard(scene, std::move(answer));
        });
        scene.provide<platform::PushService>(&push_);
        ads_ = provideSimulatedAds(scene, config_, false, 0x5e55);
        shareScreenWithPush(scene, *ads_, push_);
        engine::ui::EventSystem::install(scene);
        buildAppScene(scene, config_);
    }

    void play(double seconds, const std::vector<Step>& cycle, bool quiet)
    {
        quiet_ = quiet;
        scene.load();
        std::size_t next = 0;
        double nextAt = 0;
        double coveredUntil = 0;
        while (now() < seconds) {
            scene.frame(kFrame);
            if (backHeld_) {
                scene.input().keyEvent(engine::Key::Escape, false);
                backHeld_ = false;
            }
            if (http_.inFlight() > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            observe();

            const auto ad = stage().current();
            if (ad) {
                coveredUntil = now();
                if (ad->closable) {
                    if (!closableSince_)
                        closableSince_ = now();
                    if (now() >= *closableSince_ + kReaction)
                        stage().close();
                }
                continue;
            }
            closableSince_.reset();
            if (engine::GameObject* prompt = promptShown()) {
                if (!promptSince_)
                    promptSince_ = now();
                if (now() >= *promptSince_ + kReaction)
                    call(platform::kPermissionCardName, "NotNow");
                (void)prompt;
                continue;
            }
            promptSince_.reset();
            if (!homeUsableAt_)
                continue; // the player looks at home until it is calm
            // After an ad the player needs a moment to find their place.
            if (now() < std::max(nextAt, coveredUntil + kReaction))
                continue;
            if (http_.inFlight() > 0)
                continue; // the player waits for the answers before the next step
            compareBalance();
            const Step& step = cycle[next];
            note(step.what);
            step.act();
            nextAt = now() + step.thenWait;
            next = (next + 1) % cycle.size();
        }
        endAd();
    }

    void report(double seconds, int day) const
    {
        std::printf("day %d: %.0f s of play (reward mode%s)\n", day, seconds, day == 1 ? ", first run" : "");
        std::printf("home usable after: %s s\n", homeUsableAt_ ? std::to_string(*homeUsableAt_).c_str() : "never");
        std::printf("full-screen ads shown: %zu\n", ads_shown_.size());
        std::map<std::string, int> byPlacement;
        for (const auto& shown : ads_shown_)
            ++byPlacement[shown.name];
        for (const auto& [name, count] : byPlacement)
            std::printf("  %3d  %s\n", count, name.c_str());
        double inFirstThreeMinutes = 0;
        for (const auto& shown : ads_shown_) {
            if (shown.from < 180)
                ++inFirstThreeMinutes;
        }
        std::printf("  of them in the first 3 minutes: %.0f\n", inFirstThreeMinutes);
        double closest = -1;
        for (std::size_t i = 1; i < ads_shown_.size(); ++i) {
            const double gap = ads_shown_[i].from - ads_shown_[i - 1].to;
            if (closest < 0 || gap < closest)
                closest = gap;
        }
        if (closest >= 0)
            std::printf("  shortest gap between two ads: %.1f s\n", closest);
        std::printf("seconds covered by full-screen ads: %.1f (%.1f %% of the session)\n", covered_,
            100.0 * covered_ / seconds);
        std::printf("steps played: %zu\n", steps_);
        std::printf("balance compared with the server's: %zu times, %zu different\n", balanceChecks_,
            balanceMismatches_);
        if (resultReadBeforeAd_.empty()) {
            std::printf("ads over a result: none\n");
        } else {
            double shortest = resultReadBeforeAd_.front();
            for (double readFor : resultReadBeforeAd_)
                shortest = std::min(shortest, readFor);
            std::printf("ads over a result: %zu, the result readable at least %.2f s before\n",
                resultReadBeforeAd_.size(), shortest);
        }
    }

private:
    struct Shown {
        std::string name;
        double from = 0;
        double to = 0;
    };

    double now() const { return scene.clock().time(); }
    platform::ads::AdStage& stage() { return ads_->stage(); }
    engine::GameObject* promptShown() const
    {
        engine::GameObject* prompt = scene.find(platform::kPermissionCardName);
        return prompt && !prompt->destroyed() && prompt->activeInHierarchy() ? prompt : nullptr;
    }
    bool shown(const char* name) const
    {
        engine::GameObject* object = scene.find(name);
        return object && object->activeInHierarchy();
    }
    void call(const std::string& className, const std::string& operation, std::optional<int> argument = {})
    {
        if (const engine::Commands::Operation* op = scene.commands().operation(className, operation))
            (*op)(argument);
        else
            std::fprintf(stderr, "no operation %s.%s\n", className.c_str(), operation.c_str());
    }
    void note(const std::string& what)
    {
        ++steps_;
        if (!quiet_)
            std::printf("%7.1f  %s\n", now(), what.c_str());
    }

    void compareBalance()
    {
        if (!GameManager::GM || !serverBalance_)
            return;
        const long server = serverBalance_();
        ++balanceChecks_;
        if (static_cast<float>(server) != GameManager::GM->MyGameCoin) {
            ++balanceMismatches_;
            std::printf("%7.1f  !! the app shows %.0f, the server holds %ld\n", now(), GameManager::GM->MyGameCoin,
                server);
        }
    }
    // Since when a result card has been drawn whole, if one is on screen.
    void watchResults()
    {
        bool readable = false;
        scene.visit([&readable](engine::GameObject& object) {
            if (const auto* reveal = object.getComponent<ResultReveal>())
                readable = readable || (object.activeInHierarchy() && !reveal->pending());
            return !readable;
        });
        if (!readable)
            resultReadableSince_.reset();
        else if (!resultReadableSince_)
            resultReadableSince_ = now();
    }

    void observe()
    {
        const auto ad = stage().current();
        if (!ad)
            watchResults();
        if (ad) {
            covered_ += kFrame;
            if (!onScreen_ || *onScreen_ != ad->id) {
                endAd();
                onScreen_ = ad->id;
                if (resultReadableSince_)
                    resultReadBeforeAd_.push_back(now() - *resultReadableSince_);
                ads_shown_.push_back(Shown { ad->network + ": " + ad->placement, now(), now() });
                if (!quiet_)
                    std::printf("%7.1f  ** ad up: %s\n", now(), ads_shown_.back().name.c_str());
            }
            ads_shown_.back().to = now();
        } else {
            endAd();
        }
        // Usable: home is up with nothing over it, and nothing comes over
        // it for the next few seconds.
        const bool clear = !ad && !promptShown() && !shown("LoginPanel");
        if (!clear)
            clearSince_.reset();
        else if (!clearSince_ && shown("HomeScreen"))
            clearSince_ = now();
        if (!homeUsableAt_ && clearSince_ && now() >= *clearSince_ + kUsableStretch) {
            homeUsableAt_ = *clearSince_;
            if (!quiet_)
                std::printf("%7.1f  home was usable from %.1f s\n", now(), *homeUsableAt_);
        }
    }
    void endAd()
    {
        if (onScreen_ && !quiet_)
            std::printf("%7.1f  ** ad gone\n", ads_shown_.back().to);
        onScreen_.reset();
    }

public:
    // Escape, the phone's back key, held for one frame.
    void back()
    {
        scene.input().keyEvent(engine::Key::Escape, true);
        backHeld_ = true;
    }
    // A button of the scene, as the player taps it.
    std::function<void()> tap(std::string name)
    {
        return [this, name] {
            engine::GameObject* object = scene.find(name);
            auto* button = object ? object->getComponent<engine::Button>() : nullptr;
            if (button && object->activeInHierarchy())
                button->click();
            else
                std::fprintf(stderr, "no button %s on screen\n", name.c_str());
        };
    }
    std::function<void()> op(std::string className, std::string operation, std::optional<int> argument = {})
    {
        return [this, className, operation, argument] { call(className, operation, argument); };
    }

private:
    AppConfig config_;
    std::unique_ptr<platform::SystemDevice> device_;
    platform::CurlHttpClient http_;
    platform::SimulatedPush push_;
    std::unique_ptr<engine::SettingsStore> settings_;
    std::unique_ptr<platform::ads::SimulatedAds> ads_;
    bool quiet_ = false;
    bool backHeld_ = false;
    std::size_t steps_ = 0;
    std::optional<double> homeUsableAt_;
    std::optional<double> clearSince_;
    std::optional<platform::ads::AdStage::Id> onScreen_;
    std::optional<double> closableSince_;
    std::optional<double> promptSince_;
    std::vector<Shown> ads_shown_;
    double covered_ = 0;
    std::function<long()> serverBalance_;
    std::size_t balanceChecks_ = 0;
    std::size_t balanceMismatches_ = 0;
    std::optional<double> resultReadableSince_;
    std::vector<double> resultReadBeforeAd_;

public:
    // Last, so that it goes first: its components' last hooks still use the
    // SDKs, the client and the device.
    engine::Scene scene;
};

std::vector<Step> playersRound(Session& s)
{
    std::vector<Step> round;
    auto add = [&](std::string what, std::function<void()> act, double wait) {
        round.push_back(Step { std::move(what), std::move(act), wait });
    };
    auto back = [&s] { s.back(); };
    add("look at home", [] { }, 3);
    add("open Daily Reward", s.op("ActivityScreens", "OpenDailyWin"), 2);
    add("press Collect", s.op("DailyWin", "OnclickDailyWin"), 4);
    add("press Back", s.tap("DailyWinBackButton"), 2);
    for (const char* wheel : { "SpinWheel", "LuckySpin" }) {
        add("open Earn Coins", s.op("ActivityScreens", "OpenActivities"), 2);
        add(std::string("open ") + wheel, s.op("ActivityScreens", std::string("Open") + wheel), 2);
        for (int spin = 0; spin < 3; ++spin) {
            add("spin", s.op(wheel, "SpinWheelNow"), 6);
            add("press OK on the prize", s.op(wheel, "AfterWonButton"), 2);
        }
        add("back", back, 2);
    }
    add("open Earn Coins", s.op("ActivityScreens", "OpenActivities"), 2);
    add("open Math Quiz", s.op("ActivityScreens", "OpenCalculatorScreen"), 3);
    for (int question = 0; question < 5; ++question)
        add("answer", s.op("CalculatorScreen", "selectAnswer" + std::to_string(1 + question % 4)), 5);
    add("back", back, 2);
    for (int video = 0; video < 2; ++video) {
        add("open Watch & Win", s.op("ActivityScreens", "OpenWatchandWin"), 2);
        add("press Watch Video", s.op("WatchandWin", "onClickWinButton"), 8);
        add("press Back", s.tap("WatchandWinBackButton"), 2);
    }
    add("open Winners", s.op("ActivityScreens", "OpenWinnerList"), 8);
    add("back", back, 2);
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    double minutes = 10;
    int days = 1;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc)
            minutes = std::stod(argv[++i]);
        else if (std::strcmp(argv[i], "--days") == 0 && i + 1 < argc)
            days = std::stoi(argv[++i]);
        else if (std::strcmp(argv[i], "--quiet") == 0)
            quiet = true;
        else {
            std::fprintf(stderr, "usage: bench_first_session [--minutes M] [--days N] [--quiet]\n");
            return 2;
        }
    }
    testing_support::TempDir folder;
    e2e::ServerProcess server(kBin / "zorvane-server", folder.path() / "session.db", folder.path());
    if (server.url().empty()) {
        std::fprintf(stderr, "zorvane-server did not start:\n%s\n", server.output().c_str());
        return 1;
    }
    const double seconds = minutes * 60;
    const auto dataDir = folder.path() / "data";
    auto serverBalance = [&folder, &dataDir]() -> long {
        std::ifstream file(dataDir / "device-id");
        std::string identifier;
        std::getline(file, identifier);
        if (identifier.empty())
            return -1;
        e2e::ProgramRun shown = e2e::runProgram(kBin / "zorvane-server",
            { "admin", "player", "show", protocol::referralCodeFor(identifier), "--database",
                "sqlite:" + (folder.path() / "session.db").string() },
            folder.path(), 30);
        std::smatch found;
        if (shown.exitStatus != 0 || !std::regex_search(shown.output, found, std::regex(R"(balance: (-?\d+))")))
            return -1;
        return std::stol(found[1].str());
    };
    for (int day = 1; day <= days; ++day) {
        Session session(server.url(), dataDir, serverBalance);
        session.play(seconds, playersRound(session), quiet);
        session.report(seconds, day);
    }
    return 0;
}
