#pragma once

#include "engine/Component.h"
#include "engine/Task.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

// The player state: the last numbers the backend answered, the two day
// markers of the daily reset and the online flag. Nothing here does arithmetic
// on coins or turns; every value is overwritten by a backend answer.
class GameManager : public engine::Component {
public:
    static inline GameManager* GM = nullptr;

    std::int32_t WatchAndWin = 0;
    float MyGameCoin = 0;
    std::int32_t SpinTurnLeft = 0;
    std::int32_t LuckySpinTurn = 0;
    std::int32_t ScratchTurnLeft = 0;
    std::int32_t DailyWinTurnLeft = 0;
    std::optional<std::string> StoredDayInDatabase;
    bool isOnline = false;
    std::int32_t MathTurnLeft = 0;
    // The task under which the connection watchdog runs, when someone started it.
    engine::TaskHandle Conn {};
    // Entry 0 is what the back key shows, entries 1 to 6 what it hides.
    std::vector<engine::GameObject*> backBtn;
    std::optional<std::string> SysDate;
    std::vector<std::string> dailyTaskLink;

    // Buttons bind these; a link that has not arrived opens nothing.
    void OpenPrivacyPolicy();
    void OpenQureka();
    void OpenHomeBanner();
    void openLinkDailyTask(int a);
    void LaunchNewLinks(int a);

    // The connection watchdog, for a caller to start: after 5 s it quits the
    // app unless the last connection check said "online".
    engine::Task ConnectionC();
    // Logs, waits 3 s and quits. No operation of the app starts it.
    engine::Task quitting();

    // How often a running app asks whether the server's day has turned: the
    // server's day boundary lies in its own time zone, which the app does not
    // know, so it asks rather than computes.
    static constexpr double kDayRecheckSeconds = 60;
    // 0: never (for tests that count requests over minutes).
    double dayRecheckSeconds = kDayRecheckSeconds;
    engine::Task watchDay();

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void openInBrowser(const std::string& url);
    void quitApp();

    bool reportedShortBackList_ = false;
};
