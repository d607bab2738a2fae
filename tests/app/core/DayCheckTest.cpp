// The day check: server day, stored day, and the reset when they differ.

#include "tests/app/backend/CoreFixture.h"

namespace core_test {
namespace {

// Follows the day check through its requests: the answer to time.php leads to FetchDay.php, and a
// stored day that differs from the server's leads to ResetCount.php, whose answer refills the
// coins and turns. The tests play the server, so each answer or failure has to be given after the
// request it belongs to has gone out. The last test also moves the scene's clock, to see the check
// repeat in a running app.
class DayCheckTest : public CoreTest {
protected:
    // A registered start, so FetchDay.php is not held back to wait for a login's profile answer.
    void SetUp() override { startRegistered(); }
};

// The days are not read as dates: an added newline or another letter case counts as a new day, and
// two equal error pages count as the same day.
TEST_F(DayCheckTest, MarkersAreComparedAsExactText)
{
    struct Case {
        const char* server;
        const char* stored;
        bool resets;
    } cases[] = {
        { "2026-12-23", "2026-12-23", false },
        { "2026-12-23", "2026-12-23\n", true },
        { "Dec 23", "dec 23", true },
        { "2026-12-23", "2026-12-22", true },
        { "<html>500</html>", "<html>500</html>", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " / " + c.stored);
        // A scene of its own for each row, so the counts of 0 and 1 below belong to that row
        // alone.
        CoreScene fresh;
        fresh.startRegistered();
        const std::size_t mark = fresh.logMark();
        fresh.answer("time.php", c.server);
        EXPECT_EQ(fresh.gm->SysDate, c.server);
        EXPECT_TRUE(fresh.logSince(mark).empty()) << "the server day is not logged";
        ASSERT_EQ(fresh.requestsTo("FetchDay.php"), 1u);
        EXPECT_EQ(fresh.http.last().body, "Email=" + fresh.device.identifier);
        fresh.answer("FetchDay.php", c.stored);
        EXPECT_EQ(fresh.gm->StoredDayInDatabase, c.stored);
        EXPECT_TRUE(fresh.scene.log().contains(c.stored));
        EXPECT_EQ(fresh.requestsTo("ResetCount.php"), c.resets ? 1u : 0u);
    }
}

// Status 500 does not stop the chain. The page's text becomes the server day, and as it differs
// from "2026-12-23" the reset is sent.
TEST_F(DayCheckTest, AnErrorPageFromTheServerDayIsAMarkerSoTheResetFollows)
{
    answer("time.php", "<html>500 Internal Server Error</html>", 500);
    answer("FetchDay.php", "2026-12-23");
    EXPECT_EQ(requestsTo("ResetCount.php"), 1u);
}

TEST_F(DayCheckTest, AConnectionFailureEndsTheChain)
{
    for (const char* failing : { "time.php", "FetchDay.php" }) {
        SCOPED_TRACE(failing);
        CoreScene fresh;
        fresh.startRegistered();
        // FetchDay.php is only asked once the server day has arrived, so that answer must come
        // before it can fail.
        if (std::string(failing) == "FetchDay.php")
            fresh.answer("time.php", "2026-12-23");
        fresh.fail(failing);
        // Gives a late follow-up request time to show itself.
        fresh.scene.runFor(1);
        EXPECT_EQ(fresh.requestsTo("FetchDay.php"), std::string(failing) == "time.php" ? 0u : 1u);
        EXPECT_EQ(fresh.requestsTo("ResetCount.php"), 0u);
        EXPECT_TRUE(fresh.scene.log().contains(std::string(failing) + ": Error: " + kNoNetwork));
    }
}

TEST_F(DayCheckTest, TheResetSendsTheDeviceDayAndTakesFourNumbers)
{
    device.time.day = 5; // the device's own date decides nothing, it is only sent
    // Neither 2 nor 8 occurs in the answer below, so a field filled by mistake would be noticed.
    gm->LuckySpinTurn = 2;
    gm->MathTurnLeft = 8;
    answer("time.php", "2026-12-23");
    answer("FetchDay.php", "2026-12-22");
    EXPECT_EQ(http.last().body, "Email=" + device.identifier + "&Day=5");
    const std::size_t mark = logMark();
    answer("ResetCount.php", "300|5|3|1");
    EXPECT_EQ(logSince(mark), std::vector<std::string> { "300|5|3|1" });
    EXPECT_EQ(gm->MyGameCoin, 300.0f);
    EXPECT_EQ(gm->SpinTurnLeft, 5);
    EXPECT_EQ(gm->ScratchTurnLeft, 3);
    EXPECT_EQ(gm->DailyWinTurnLeft, 1);
    EXPECT_EQ(gm->LuckySpinTurn, 2);
    EXPECT_EQ(gm->MathTurnLeft, 8);
}

// The answer is read from left to right up to the first field that is missing or no number.
// "300|x|3|1" sets the coins to 300 and stops at x, so the scratch turns stay 9 although a good 3
// follows.
TEST_F(DayCheckTest, AShortOrRefusedResetKeepsTheFieldsAfterTheGap)
{
    struct Case {
        const char* body;
        float coins;
        int spin;
    } cases[] = { { "300|x|3|1", 300, 9 }, { "Failed: unknown device", 77, 9 }, { "300", 300, 9 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The rows share one scene; without this the 300 of the first row would still be there
        // when the second expects 77.
        gm->MyGameCoin = 77;
        gm->SpinTurnLeft = 9;
        gm->ScratchTurnLeft = 9;
        web->DataReset();
        const std::size_t mark = logMark();
        answer("ResetCount.php", c.body);
        EXPECT_EQ(gm->MyGameCoin, c.coins);
        EXPECT_EQ(gm->SpinTurnLeft, c.spin);
        EXPECT_EQ(gm->ScratchTurnLeft, 9);
        EXPECT_EQ(errorsSince(mark), 1u);
    }
}

// An app left running past the server's midnight: the day is asked again
// every minute, and only a changed day goes on to the stored day and the reset.
TEST(RunningDayCheck, ANewServerDayWhileTheAppRunsRenewsTheTurnsWithoutARestart)
{
    CoreScene app;
    app.store->setString("Email", app.device.identifier);
    app.build(true);
    // Has to stand between build(), which makes gm, and load(), which starts it.
    app.gm->dayRecheckSeconds = GameManager::kDayRecheckSeconds;
    app.load();
    app.answer("time.php", "2027-01-01");
    app.answer("FetchDay.php", "2027-01-01");
    app.gm->DailyWinTurnLeft = 0;

    // One second short of the interval; the 1.1 seconds that follow pass it with a little to
    // spare.
    app.scene.runFor(GameManager::kDayRecheckSeconds - 1);
    EXPECT_EQ(app.requestsTo("time.php"), 1u);
    app.scene.runFor(1.1);
    ASSERT_EQ(app.requestsTo("time.php"), 2u);
    app.answer("time.php", "2027-01-01");
    EXPECT_EQ(app.requestsTo("FetchDay.php"), 1u) << "the same day: nothing more is asked";

    app.scene.runFor(GameManager::kDayRecheckSeconds);
    ASSERT_EQ(app.requestsTo("time.php"), 3u);
    // The server day now differs from SysDate, so the stored day is asked again; that is still the
    // first of January, so the reset follows.
    app.answer("time.php", "2027-01-02");
    ASSERT_EQ(app.requestsTo("FetchDay.php"), 2u);
    app.answer("FetchDay.php", "2027-01-01");
    ASSERT_EQ(app.requestsTo("ResetCount.php"), 1u);
    app.answer("ResetCount.php", "400|5|3|1");
    EXPECT_EQ(app.gm->DailyWinTurnLeft, 1) << "no longer \"Come back tomorrow\"";
    EXPECT_EQ(app.gm->SysDate, "2027-01-02");

    // A check that fails changes nothing and the next minute asks again.
    app.scene.runFor(GameManager::kDayRecheckSeconds);
    // This fails the fourth request. The fifth comes one interval later, and FetchDay.php stays at
    // two.
    app.fail("time.php");
    app.scene.runFor(GameManager::kDayRecheckSeconds);
    EXPECT_EQ(app.requestsTo("time.php"), 5u);
    EXPECT_EQ(app.requestsTo("FetchDay.php"), 2u);
}

} // namespace
} // namespace core_test
