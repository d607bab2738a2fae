// The request frame shared by every backend operation: addresses, methods,
// fields in order, one error line per connection failure, answers read
// whatever their status, the later answer winning, values taken at the call.

#include "tests/app/backend/CoreFixture.h"

#include <fstream>
#include <functional>
#include <sstream>

namespace core_test {
namespace {

// Puts the backend operations of Web through the same checks by way of one table that pairs a
// request's file name with a call. Two tests walk that table: one fails the requests and compares
// a text snapshot of the state before and after, the other compares address, method and body with
// a second table in the same order. The other tests each take one rule, such as strict integers,
// coin syncs in a queue, or tasks that end with their object. The fake client holds requests until
// a test answers or fails them by index, in whatever order it likes, and a following frame() lets
// the app handle the result.
struct Operation {
    const char* file;
    std::function<void(Web&)> call;
};

// Every operation but the blocking IP fetch, with the file its request goes to.
std::vector<Operation> everyOperation()
{
    // The order matters in two places. The failure test leaves out the last four entries by
    // counting from the end, and the address test pairs entry i with row i of its own table. A new
    // operation therefore goes in before those four, with its row at the same position there. The
    // arguments reappear in the expected bodies: StoreCoin(25) must send CoinA=25.
    return {
        { "FacebookAdUnits.php", [](Web& w) { w.FetchFacebookAdUnits(); } },
        { "ShareLink.php", [](Web& w) { w.ShareAppLinkGet(); } },
        { "PrivacyLink.php", [](Web& w) { w.PrivacyLink(); } },
        { "Notification.php", [](Web& w) { w.NotificationLoad(); } },
        { "dailylinks.php", [](Web& w) { w.FetchDailyLinks(); } },
        { "gamedailybanner.php", [](Web& w) { w.FetchLinksNew(); } },
        { "homeBannerLink.php", [](Web& w) { w.FetchHomeBanner(); } },
        { "bannersRefer.php", [](Web& w) { w.fetchBannersLinks(); } },
        { "TopText.php", [](Web& w) { w.TopText(); } },
        { "hidez.php", [](Web& w) { w.FetchobjManager(); } },
        { "TopBannerImage.php", [](Web& w) { w.FetchTopBannerImage(); } },
        { "Qureka.php", [](Web& w) { w.showQureka(); } },
        { "time.php", [](Web& w) { w.FetchSysdate(); } },
        { "FetchDay.php", [](Web& w) { w.DateF(); } },
        { "ResetCount.php", [](Web& w) { w.DataReset(); } },
        { "SyncDay.php", [](Web& w) { w.DateStore(); } },
        { "SyncCoin.php", [](Web& w) { w.StoreCoin(25); } },
        { "Math.php", [](Web& w) { w.MathStore(1); } },
        { "Spin.php", [](Web& w) { w.SpinData(); } },
        { "SpinStore.php", [](Web& w) { w.SpinDataStore(); } },
        { "LuckyFetch.php", [](Web& w) { w.LuckyData(); } },
        { "LuckySpin.php", [](Web& w) { w.LuckySpinDataStore(); } },
        { "Scratch.php", [](Web& w) { w.ScratchData(); } },
        { "ScratchStore.php", [](Web& w) { w.ScratchDataStore(); } },
        { "Daily.php", [](Web& w) { w.DailyWinData(); } },
        { "DailyStore.php", [](Web& w) { w.DailyDataStore(); } },
        { "WatchAndWin.php", [](Web& w) { w.WatchWinData(); } },
        { "WatchWinDecrease.php", [](Web& w) { w.WatchWinDecrease(); } },
        { "Trans.php", [](Web& w) { w.TransFetch(); } },
        { "seen.php", [](Web& w) { w.seen(); } },
        { "impression.php", [](Web& w) { w.impressionStore(); } },
        { "ShareandWin.php", [](Web& w) { w.ShareWinData("ABCDEFGH2345"); } },
        { "fetchValues.php", [](Web& w) { w.dailytt("0", "t1", "https://task.test/1"); } },
        { "Joined.php", [](Web& w) { w.StoreReferData("203.0.113.7"); } },
        // These four also change player or screen state on a failure; their own
        // tests below check that.
        { "CheckConn.php", [](Web& w) { w.ConnectionCheck(); } },
        { "Withdraw.php", [](Web& w) { w.WithdrawNow("9876543210", 20000, "Paytm"); } },
        { "FetchProfile.php", [](Web& w) { w.FetchProfile(); } },
        { "CreateProfile.php", [](Web& w) { w.CreateProfile(); } },
    };
}

class WebFrameTest : public CoreTest {
protected:
    void SetUp() override
    {
        startRegistered();
        share->enteredCode->text = "ABCDEFGH2345";
        withdraw->Mobile->text = "9876543210";
        withdraw->withdrawCoins->text = "20000";
        // The panel and the online flag start out as true, so a handler that wrongly clears them
        // on a failure changes the snapshot.
        withdraw->SuccessPanel->setActive(true);
        gm->isOnline = true;
        // The start-up coin sync, so that the ones a test makes go out at once.
        answerCoinSyncs("0");
        // A coin answer can bring up a video ad, so the count is cleared only after the start-up
        // sync has been answered.
        videoAds->shows = 0;
    }

    // Everything an answer could change, as text, so that a difference shows.
    std::string snapshot() const
    {
        std::ostringstream out;
        // An unset text becomes "-" and an empty one "[]", so a change from nothing to an empty
        // text shows as well.
        auto opt = [](const std::optional<std::string>& text) { return text ? "[" + *text + "]" : std::string("-"); };
        out << gm->WatchAndWin << ' ' << gm->MyGameCoin << ' ' << gm->SpinTurnLeft << ' ' << gm->LuckySpinTurn << ' '
            << gm->ScratchTurnLeft << ' ' << gm->DailyWinTurnLeft << ' ' << gm->MathTurnLeft << ' ' << gm->isOnline
            << ' ' << opt(gm->SysDate) << opt(gm->StoredDayInDatabase) << gm->dailyTaskLink.size() << '\n';
        out << opt(web->ShareAppLink) << opt(web->homeBannerLink) << opt(web->PPlink) << opt(web->notifymsg)
            << opt(web->BannerID) << opt(web->InterstialID) << opt(web->RewardID) << web->WatchWinPoint << ' '
            << web->dataLinks.size() << web->homeLinksNew.size() << '\n';
        out << web->AdsManager->activeSelf() << web->QurekaBanner->activeSelf() << share->WinBanner->activeSelf()
            << share->WrongInfoBanner->activeSelf() << withdraw->SuccessPanel->activeSelf() << ' ' << topText->text
            << ' ' << videoAds->shows << rewardedVideo->loads << visibility->answers.size() << banner->urls.size()
            << earnMore->checks.size() << history->answers.size() << '\n';
        // The settings file is read whole from disk, so a key that a handler writes shows up
        // without being listed here.
        std::ifstream file(store->path());
        out << file.rdbuf();
        return out.str();
    }
};

TEST_F(WebFrameTest, ConnectionFailureWritesOneLineAndChangesNothing)
{
    auto operations = everyOperation();
    // Adding 4 on the left keeps the unsigned arithmetic from wrapping when the table is shorter
    // than that. With 38 entries the loop runs from 0 to 33 and leaves out the last four.
    for (std::size_t i = 0; i + 4 < operations.size(); ++i) {
        const Operation& op = operations[i];
        SCOPED_TRACE(op.file);
        // Taken before the call, so a change made while sending counts too, not just one made on
        // the failure.
        const std::string before = snapshot();
        const std::size_t requests = http.count();
        op.call(*web);
        // For the coin sync this holds only because SetUp answered the one from the start;
        // otherwise it would wait and the count would stay the same.
        ASSERT_EQ(http.count(), requests + 1) << "one request per call";
        // Marked after the call, so lines written while sending are not counted against the
        // failure.
        const std::size_t mark = logMark();
        fail(op.file, "Could not resolve host");
        scene.runFor(4.0); // past every timer an answer could start
        EXPECT_EQ(logSince(mark), std::vector<std::string> { std::string(op.file) + ": Error: Could not resolve host" });
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(http.count(), requests + 1) << "no follow-up request, no retry";
    }
}

TEST_F(WebFrameTest, ConnectionCheckFailureClearsTheOnlineFlag)
{
    // SetUp has put the flag to true, so the false below has to come from the failure.
    web->ConnectionCheck();
    const std::size_t mark = logMark();
    fail("CheckConn.php");
    EXPECT_FALSE(gm->isOnline);
    EXPECT_EQ(logSince(mark), std::vector<std::string> { std::string("CheckConn.php: Error: ") + kNoNetwork });
}

TEST_F(WebFrameTest, ConnectionCheckReadsOnlineAnywhereInTheBody)
{
    // The check is a case-sensitive search for "online" within the body. "not online" therefore
    // counts as online, while "offline" does not contain the word and "Online" differs in its
    // first letter.
    struct Case {
        const char* body;
        bool online;
    } cases[] = { { "online", true }, { "we are online now", true }, { "not online", true }, { "offline", false }, { "Online", false },
        { "", false }, { "<html>500</html>", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Set to the opposite of the expected result, so an answer that changes nothing fails the
        // row.
        gm->isOnline = !c.online;
        web->ConnectionCheck();
        const std::size_t mark = logMark();
        answer("CheckConn.php", c.body);
        EXPECT_EQ(gm->isOnline, c.online);
        EXPECT_TRUE(logSince(mark).empty()) << "the body is not logged";
    }
}

TEST_F(WebFrameTest, EveryOperationGoesToItsAddressWithItsMethodAndFields)
{
    struct Expected {
        const char* method;
        const char* url;
        const char* body;
    };
    // Identifier of the fake device, stored as "Email", and its local day.
    const std::string id = device.identifier;
    const std::string email = "Email=" + id;
    // The body column holds only what follows the Email field, which is why those rows start with
    // '&'. Operations that send no Email have their full body here.
    const std::vector<Expected> expected {
        { "GET", "FacebookAdUnits.php", "" },
        { "GET", "ShareLink.php", "" },
        { "GET", "PrivacyLink.php", "" },
        { "GET", "Notification.php", "" },
        { "GET", "dailylinks.php", "" },
        { "GET", "gamedailybanner.php", "" },
        { "GET", "homeBannerLink.php", "" },
        { "GET", "bannersRefer.php", "" },
        { "GET", "TopText.php", "" },
        { "POST", "hidez.php", "" },
        { "GET", "TopBannerImage.php", "" },
        { "GET", "Qureka.php", "" },
        { "GET", "time.php", "" },
        { "POST", "FetchDay.php", "" },
        { "POST", "ResetCount.php", "&Day=23" },
        { "POST", "SyncDay.php", "&Day=23" },
        { "POST", "SyncCoin.php", "&CoinA=25" },
        { "POST", "Math.php", "&Turn=1" },
        { "POST", "Spin.php", "" },
        { "POST", "SpinStore.php", "" },
        { "POST", "LuckyFetch.php", "" },
        { "POST", "LuckySpin.php", "" },
        { "POST", "Scratch.php", "" },
        { "POST", "ScratchStore.php", "" },
        { "POST", "Daily.php", "" },
        { "POST", "DailyStore.php", "" },
        { "POST", "WatchAndWin.php", "" },
        { "POST", "WatchWinDecrease.php", "" },
        { "POST", "Trans.php", "" },
        { "POST", "seen.php", "" },
        { "POST", "impression.php", "" },
        { "POST", "ShareandWin.php", "&Code=ABCDEFGH2345" },
        { "POST", "fetchValues.php", "&ACoin=0&TName=t1" },
        { "POST", "/Share/Joined.php", "ip=203.0.113.7" },
        { "GET", "CheckConn.php", "" },
        { "POST", "Withdraw.php", "&Phone=9876543210&Point=20000&Method=Paytm" },
        { "POST", "FetchProfile.php", "" },
        { "POST", "CreateProfile.php", "&Day=23" },
    };
    const auto operations = everyOperation();
    // Must stop the test on a mismatch, because the loop below uses one index for both tables.
    ASSERT_EQ(operations.size(), expected.size());
    // The entries are compared with the url column as it is written there, so the referral one
    // needs its leading path.
    const std::vector<std::string> withoutEmail { "FacebookAdUnits.php", "ShareLink.php", "PrivacyLink.php",
        "Notification.php", "dailylinks.php", "gamedailybanner.php", "homeBannerLink.php", "bannersRefer.php",
        "TopText.php", "hidez.php", "TopBannerImage.php", "Qureka.php", "time.php", "/Share/Joined.php",
        "CheckConn.php" };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(operations[i].file);
        // Nothing is answered in this loop, and the next line reads the latest request, so each
        // call has to send before it returns. The coin sync does so because no other is under way.
        operations[i].call(*web);
        const auto& request = http.last();
        const std::string path = expected[i].url;
        // A leading slash marks a path below the referral address: "/Share/Joined.php" is added to
        // kReferral, while "SyncCoin.php" is added to kFolder.
        const bool referral = path.front() == '/';
        EXPECT_EQ(request.url, referral ? std::string(kReferral) + path : std::string(kFolder) + path);
        EXPECT_EQ(request.method, expected[i].method);
        const bool sendsEmail = std::find(withoutEmail.begin(), withoutEmail.end(), path) == withoutEmail.end();
        EXPECT_EQ(request.body, (sendsEmail ? email : std::string()) + expected[i].body);
    }
}

TEST_F(WebFrameTest, IntegerAnswersAreReadStrictly)
{
    // White space around the number and one sign are accepted; the rest must be digits to the end
    // and fit an int. "2147483647" is read, while "2147483648" is one too many and refused. The
    // lowest value is written as a subtraction because 2147483648 by itself is not an int literal.
    struct Case {
        const char* body;
        std::optional<int> value;
    } cases[] = {
        { "120\n", 120 },
        { "  +7\t", 7 },
        { "-3", -3 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "1 2", std::nullopt },
        { "", std::nullopt },
        { "1,000", std::nullopt },
        { "2147483648", std::nullopt },
        { "+-1", std::nullopt },
        { "12abc", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("body [") + c.body + "]");
        // No row contains 99, so finding it afterwards means that the answer left the field alone.
        gm->SpinTurnLeft = 99;
        web->SpinDataStore();
        const std::size_t mark = logMark();
        answer("SpinStore.php", c.body);
        EXPECT_EQ(gm->SpinTurnLeft, c.value.value_or(99));
        EXPECT_EQ(logSince(mark).front(), c.body) << "the body is logged first";
        // An unreadable body costs exactly one error line, a readable one none.
        EXPECT_EQ(errorsSince(mark), c.value ? 0u : 1u);
    }
}

TEST_F(WebFrameTest, AnErrorPageIsReadAsAnAnswerAndKeepsTheState)
{
    gm->MyGameCoin = 1250;
    web->StoreCoin(10);
    const std::size_t mark = logMark();
    const std::string page = "<html><body>500 Internal Server Error</body></html>";
    // Status 500 does not make this a connection failure. The page goes to the integer reader like
    // any other body, is refused there, and the balance stays at 1250.
    answer("SyncCoin.php", page, 500);
    EXPECT_EQ(gm->MyGameCoin, 1250.0f);
    EXPECT_EQ(logSince(mark).front(), page);
    EXPECT_EQ(errorsSince(mark), 1u);
    EXPECT_EQ(videoAds->shows, 0) << "no video-ad call after an unreadable coin answer";
}

TEST_F(WebFrameTest, TheLaterArrivingAnswerWins)
{
    // Unlike coin syncs, these requests are not queued, so both are on their way at once and may
    // be answered in either order.
    web->SpinData();
    const std::size_t first = http.count() - 1;
    web->SpinData();
    const std::size_t second = http.count() - 1;
    ASSERT_NE(first, second) << "two calls, two requests under way together";

    // The newer request is answered first with 3, then the older one with 5. What remains is 5:
    // the order of arrival decides, not the order of asking.
    http.answer(second, "3");
    frame();
    http.answer(first, "5");
    frame();
    EXPECT_EQ(gm->SpinTurnLeft, 5);
}

// Two syncs asked together (a prize and the read after it) would otherwise
// cross on the wire, and an older balance stay on screen.
TEST_F(WebFrameTest, CoinSyncsLeaveOneAfterAnotherInTheOrderAskedSoTheLastAnswerIsTheNewest)
{
    const std::string email = "Email=" + device.identifier;
    // Requests are numbered from 0, so the count before the calls is also the index of the first
    // sync; the second gets before + 1 and the third before + 2.
    const std::size_t before = http.count();
    web->StoreCoin(10);
    web->StoreCoin(0);
    web->RefreshBalance();
    ASSERT_EQ(http.count(), before + 1) << "the second waits for the first's answer";
    EXPECT_EQ(http.last().body, email + "&CoinA=10");
    EXPECT_TRUE(web->requestOutstanding("SyncCoin.php"));

    http.answer(before, "1010");
    frame();
    // The waiting sync has to leave in the very frame that handles the answer, since only one
    // frame() has run.
    ASSERT_EQ(http.count(), before + 2) << "answered: the next leaves, in the same frame";
    EXPECT_EQ(gm->MyGameCoin, 1010.0f);
    EXPECT_EQ(http.last().body, email + "&CoinA=0");

    // A failed one lets the next go; nothing is sent again.
    http.fail(before + 1);
    frame();
    ASSERT_EQ(http.count(), before + 3);
    http.answer(before + 2, "1010");
    frame();
    EXPECT_EQ(gm->MyGameCoin, 1010.0f);
    // Of the three syncs, the first was answered and brought one ad, the second failed and brought
    // none, and the third came from RefreshBalance, which asks for none.
    EXPECT_EQ(videoAds->shows, 1) << "the read a screen makes brings no video ad";
    EXPECT_FALSE(web->requestOutstanding("SyncCoin.php"));
    // Nothing is waiting any more, so no frame is needed between this call and the check of the
    // count.
    web->StoreCoin(5);
    EXPECT_EQ(http.count(), before + 4) << "an idle line sends inside the call";
}

TEST_F(WebFrameTest, ValuesAreTakenAtTheCall)
{
    sendWithdrawal();
    const std::string sent = http.last().body;
    // The form and the stored Email all change before the next frame. If the body were put
    // together later than the call, one of these values would show up in it.
    withdraw->Mobile->text = "1111111111";
    withdraw->withdrawCoins->text = "99999";
    store->setString("Email", "someone-else");
    frame();
    EXPECT_EQ(http.last().body, sent);
    EXPECT_EQ(sent, "Email=" + device.identifier + "&Phone=9876543210&Point=20000&Method=Paytm");
}

// The mark has to count requests, not merely be on or off: with two under way the first answer
// leaves one, and only the failure of the second brings it to none.
TEST_F(WebFrameTest, AnEndpointIsOutstandingUntilItsLastAnswerIsHandled)
{
    EXPECT_FALSE(web->requestOutstanding("SpinStore.php"));
    web->SpinDataStore();
    const std::size_t first = http.count() - 1;
    web->SpinDataStore();
    const std::size_t second = http.count() - 1;
    EXPECT_TRUE(web->requestOutstanding("SpinStore.php"));
    // The marks are kept for each file name, so another endpoint is not affected.
    EXPECT_FALSE(web->requestOutstanding("LuckySpin.php"));

    http.answer(first, "4");
    frame();
    EXPECT_TRUE(web->requestOutstanding("SpinStore.php")) << "one is still under way";
    http.fail(second);
    frame();
    EXPECT_FALSE(web->requestOutstanding("SpinStore.php"));
    EXPECT_EQ(gm->SpinTurnLeft, 4);
}

TEST_F(WebFrameTest, ARequestTaskEndsWithTheSceneWhileItsAnswerIsOutstanding)
{
    // The request is left unanswered on purpose, so its task is still waiting when the object that
    // runs it is destroyed.
    web->LuckySpinDataStore();
    EXPECT_TRUE(web->requestOutstanding("LuckySpin.php"));
    scene.destroy(web->gameObject());
    frame();
    // The destroyed object's tasks are gone with their marks; no crash when
    // the answer still arrives.
    http.answer(last("LuckySpin.php"), "3");
    frame();
    // The shared pointer goes back to null with the object, which is what code running during a
    // teardown can test for.
    EXPECT_EQ(Web::w, nullptr);
}

// A screen that reports to the backend when it is hidden, as a closing ad
// pays its reward: at the end of the run it does so while the scene is
// being torn down, after the tasks have been stopped.
struct ReportsWhenHidden : engine::Component {
protected:
    void onDisable() override
    {
        // Web may already be gone when this component is disabled, so the pointer is tested before
        // use.
        if (Web::w)
            Web::w->StoreCoin(5);
    }
};

TEST(WebTeardownTest, ARequestStartedWhileTheSceneClosesEndsWithWeb)
{
    // A request task left behind would touch the destroyed Web when the
    // scheduler goes (the address sanitizer reports it), or when an answer
    // still arrives: this client outlives the scene to deliver them.
    platform::FakeHttpClient outliving;
    {
        // The inner block makes the scene end before the client, which is declared outside it and
        // so can still deliver answers afterwards.
        CoreScene app;
        // Provided before the start, so that the start-up requests already go to this client and
        // can be answered below.
        app.scene.provide<platform::HttpClient>(&outliving);
        app.startRegistered();
        app.scene.createObject("Probe").addComponent<ReportsWhenHidden>();
    }
    EXPECT_EQ(Web::w, nullptr);
    const std::size_t sent = outliving.count();
    // With nothing left to answer, the loop below would do nothing and the last check would pass
    // without proving anything.
    ASSERT_FALSE(outliving.unfinished().empty()) << "the start-up requests are still under way";
    for (std::size_t index : outliving.unfinished())
        outliving.answer(index, "5");
    // The start-up sync is among the requests answered here. If a task had outlived Web, that
    // answer would release the StoreCoin(5) waiting behind it and the count would rise.
    EXPECT_EQ(outliving.count(), sent) << "nothing resumed to send the sync that waited";
}

} // namespace
} // namespace core_test
