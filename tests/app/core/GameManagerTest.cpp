// The player state's start hook, back key, link operations, connection
// watchdog and quitting task.

#include "tests/app/backend/CoreFixture.h"

namespace core_test {
namespace {

// Drives the player state object gm after a registered start. The tests give backend answers, hold
// a key or start one of its tasks, then move time on with frame() or scene.runFor() and look at
// the fields, the panels, the log and what the device was told to open or quit. Tasks and key
// handling need that step of time, so the order is to set up, then run, then check.
class GameManagerTest : public CoreTest {
protected:
    void SetUp() override { startRegistered(); }

    // The pointers do not own the objects, which are created in the scene of this test.
    std::vector<engine::GameObject*> panels(std::size_t count)
    {
        std::vector<engine::GameObject*> made;
        for (std::size_t i = 0; i < count; ++i)
            made.push_back(&scene.createObject("Panel" + std::to_string(i)));
        return made;
    }
};

TEST_F(GameManagerTest, StartHookSendsTheStartUpRequestsInOrder)
{
    // The requests after Web's eight and the IP fetch belong to GameManager.
    std::vector<std::string> files;
    // Indexes 0 to 8 are the nine requests named above, so one more request sent before
    // GameManager's would shift this start.
    for (std::size_t i = 9; i < http.count(); ++i) {
        const std::string& url = http.request(i).url;
        files.push_back(url.substr(url.rfind('/') + 1));
    }
    EXPECT_EQ(files, (std::vector<std::string> { "SyncCoin.php", "Spin.php", "Scratch.php", "LuckyFetch.php",
                         "Daily.php", "TopText.php", "Math.php", "seen.php", "time.php" }));
    EXPECT_EQ(http.request(http.find("/Math.php").front()).body, "Email=" + device.identifier + "&Turn=0");
    EXPECT_TRUE(scene.log().contains("23")) << "today's day of month";
    EXPECT_EQ(requestsTo("WatchAndWin.php"), 0u) << "the watch screen fetches its turns itself";
}

// Each answer is a bare number, and the six differ, so two swapped fields would show.
TEST_F(GameManagerTest, StartUpAnswersFillThePlayerState)
{
    answer("SyncCoin.php", "1250");
    answer("Spin.php", "5");
    answer("Scratch.php", "3");
    answer("LuckyFetch.php", "2");
    answer("Daily.php", "1");
    answer("Math.php", "10");
    EXPECT_EQ(gm->MyGameCoin, 1250.0f);
    EXPECT_EQ(gm->SpinTurnLeft, 5);
    EXPECT_EQ(gm->ScratchTurnLeft, 3);
    EXPECT_EQ(gm->LuckySpinTurn, 2);
    EXPECT_EQ(gm->DailyWinTurnLeft, 1);
    EXPECT_EQ(gm->MathTurnLeft, 10);
    EXPECT_EQ(videoAds->shows, 1);
}

TEST_F(GameManagerTest, HoldingBackShowsEntryZeroAndHidesOneToSixEveryFrame)
{
    auto list = panels(8);
    // Hidden first, so that it can only be shown again by the back key.
    list[0]->setActive(false);
    gm->backBtn = list;
    const std::size_t mark = logMark();
    // One key event held over three frames gives three log lines: the key is read as being down,
    // not as a single press. The frame after the release adds none.
    scene.input().keyEvent(engine::Key::Escape, true);
    for (int i = 0; i < 3; ++i)
        frame();
    scene.input().keyEvent(engine::Key::Escape, false);
    frame();
    EXPECT_EQ(scene.log().count("BackButtonPressed"), 3u);
    EXPECT_EQ(errorsSince(mark), 0u);
    EXPECT_TRUE(list[0]->activeSelf());
    for (std::size_t i = 1; i <= 6; ++i)
        EXPECT_FALSE(list[i]->activeSelf()) << i;
    EXPECT_TRUE(list[7]->activeSelf()) << "entries after 6 are left alone";
}

// Entries 1 and 2 are still hidden and the absent 3 to 6 are passed over. The key is down for two
// frames, yet the line is written once.
TEST_F(GameManagerTest, AShortBackListIsSkippedWithOneLogLine)
{
    auto list = panels(3);
    gm->backBtn = list;
    scene.input().keyEvent(engine::Key::Escape, true);
    frame();
    frame();
    EXPECT_FALSE(list[1]->activeSelf());
    EXPECT_FALSE(list[2]->activeSelf());
    EXPECT_EQ(scene.log().count("GameManager: backBtn has 3 of its 7 panels; the missing ones are skipped"), 1u);
}

TEST_F(GameManagerTest, LinkOperationsOpenWhatHasArrivedAndNothingElse)
{
    // None of the link answers has arrived yet, so these calls must do nothing.
    gm->OpenPrivacyPolicy();
    gm->OpenHomeBanner();
    gm->openLinkDailyTask(0);
    gm->LaunchNewLinks(0);
    EXPECT_TRUE(device.opened.empty());

    answer("PrivacyLink.php", "https://privacy.test");
    answer("homeBannerLink.php", "https://banner.test");
    answer("dailylinks.php", "https://a.test,https://b.test");
    answer("gamedailybanner.php", "https://home.test");
    store->setInt("https://b.test", 4);
    const std::size_t mark = logMark();
    gm->OpenPrivacyPolicy();
    gm->OpenQureka();
    gm->OpenHomeBanner();
    gm->openLinkDailyTask(0);
    gm->openLinkDailyTask(1);
    // Two links arrived, so 2 and -1 are both out of range: nothing is opened and nothing is
    // logged.
    gm->openLinkDailyTask(2);
    gm->openLinkDailyTask(-1);
    gm->LaunchNewLinks(0);
    gm->LaunchNewLinks(1);
    EXPECT_EQ(device.opened, (std::vector<std::string> { "https://privacy.test", "https://quiz.test/", "https://banner.test",
                                 "https://a.test", "https://b.test", "https://home.test" }));
    EXPECT_EQ(logSince(mark), (std::vector<std::string> { "0", "4" }));
}

// The last finished check decides. An "online" followed by a failure still quits, and so does
// never having checked at all.
TEST_F(GameManagerTest, WatchdogQuitsAfterFiveSecondsUnlessTheLastCheckSaidOnline)
{
    struct Case {
        const char* name;
        std::function<void(CoreScene&)> checks;
        bool quits;
    } cases[] = {
        { "no check", [](CoreScene&) {}, true },
        { "online", [](CoreScene& s) { s.web->ConnectionCheck(); s.answer("CheckConn.php", "online"); }, false },
        { "failed check", [](CoreScene& s) { s.web->ConnectionCheck(); s.fail("CheckConn.php"); }, true },
        { "other body", [](CoreScene& s) { s.web->ConnectionCheck(); s.answer("CheckConn.php", "down"); }, true },
        { "online, then failed",
            [](CoreScene& s) {
                s.web->ConnectionCheck();
                s.answer("CheckConn.php", "online");
                s.web->ConnectionCheck();
                s.fail("CheckConn.php");
            },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreScene fresh;
        fresh.startRegistered();
        const engine::TaskHandle watchdog = fresh.gm->startTask(fresh.gm->ConnectionC());
        // The handle is kept in Conn as well as here, so the end can be checked both ways: Conn is
        // empty and the task no longer runs, whether or not the app quit.
        fresh.gm->Conn = watchdog;
        c.checks(fresh);
        // Runs until the scene clock shows 4.9, not for 4.9 more seconds, which takes off the time
        // already used. The next 0.2 seconds carry it past five.
        fresh.scene.runFor(4.9 - fresh.scene.clock().time());
        EXPECT_FALSE(fresh.device.quitCalled);
        fresh.scene.runFor(0.2);
        EXPECT_EQ(fresh.device.quitCalled, c.quits);
        EXPECT_FALSE(fresh.gm->Conn);
        EXPECT_FALSE(fresh.gm->isRunning(watchdog));
    }
}

TEST_F(GameManagerTest, QuittingLogsThenQuitsThreeSecondsLater)
{
    gm->startTask(gm->quitting());
    // The line is there before any time has passed, so the task runs up to its first wait as soon
    // as it is started.
    EXPECT_TRUE(scene.log().contains("quitttt"));
    scene.runFor(2.9);
    EXPECT_FALSE(device.quitCalled);
    scene.runFor(0.2);
    EXPECT_TRUE(device.quitCalled);
}

} // namespace
} // namespace core_test
