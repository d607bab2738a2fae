// What each answer does: content fields and the screens they reach, the
// withdrawal, the share code, the public IP fetch at start.

#include "tests/app/backend/CoreFixture.h"

#include "app/core/IdentifierTag.h"
#include "protocol/ReferralVectors.h"

namespace core_test {
namespace {

// Feeds made-up HTTP answers to the app's backend client and checks where each one ends up: a
// field, a screen, the settings store or the log. Most tests begin with a registered player, get a
// request under way and then hand answer() the file name with a body. Start-up leaves several
// requests waiting, so tests about those answer at once without calling anything on web. A second
// fixture leaves building and loading to the test, because the blocking address fetch runs during
// the load and its reply must be queued before it. The last test needs no scene and drives
// AnswerHook alone.
class WebAnswersTest : public CoreTest {
protected:
    void SetUp() override { startRegistered(); }
};

TEST_F(WebAnswersTest, AdUnitsFillTheIdsShowTheAdsAndLoadTheVideoThreeSecondsLater)
{
    // Start-up leaves a coin sync under way, and syncs go out one at a time. It is answered first
    // so that the ones this test causes are not held back behind it.
    answerCoinSyncs("0");
    const std::size_t coinSyncs = requestsTo("SyncCoin.php");
    const std::size_t mark = logMark();
    answer("FacebookAdUnits.php", "a|b|c|d");
    EXPECT_EQ(logSince(mark).front(), "a|b|c|dfaveoook");
    // The body is split at '|' and the ids are taken by position, so "a|b|c|d" gives a, b and c in
    // this order.
    EXPECT_EQ(web->BannerID, "a");
    EXPECT_EQ(web->InterstialID, "b");
    EXPECT_EQ(web->RewardID, "c");
    EXPECT_TRUE(web->AdsManager->activeSelf());
    // Two syncs of 0, the second once the first is answered.
    ASSERT_EQ(requestsTo("SyncCoin.php"), coinSyncs + 1);
    // Answering the first sync is what releases the second, so the count can only reach two more
    // than before after this call.
    answerCoinSyncs("0");
    ASSERT_EQ(requestsTo("SyncCoin.php"), coinSyncs + 2);
    // No starting index is given, so the start-up sync is looked at too and must also carry 0.
    for (std::size_t i : http.find("/SyncCoin.php"))
        EXPECT_EQ(http.request(i).body, "Email=" + device.identifier + "&CoinA=0");

    // 2.9 s and then 3.1 s in total bracket the three-second delay, with a margin on both sides
    // for the length of a frame.
    scene.runFor(2.9);
    EXPECT_EQ(rewardedVideo->loads, 0);
    scene.runFor(0.2);
    EXPECT_EQ(rewardedVideo->loads, 1);
}

TEST_F(WebAnswersTest, AShortAdUnitAnswerStoresWhatItHasAndStops)
{
    // A recognisable old value tells "left alone" apart from "overwritten with nothing".
    web->RewardID = "old";
    const std::size_t requests = http.count();
    const std::size_t mark = logMark();
    // Only two parts for three ids: a and b are stored before the missing third raises the error,
    // and they stay stored. What would follow the ids (showing the ads, the coin syncs, the video
    // timer) does not happen.
    answer("FacebookAdUnits.php", "a|b");
    EXPECT_EQ(web->BannerID, "a");
    EXPECT_EQ(web->InterstialID, "b");
    EXPECT_EQ(web->RewardID, "old");
    EXPECT_EQ(errorsSince(mark), 1u);
    EXPECT_FALSE(web->AdsManager->activeSelf());
    // Four seconds is past the three-second delay of the video load, so a timer started in spite
    // of the error would have fired by now.
    scene.runFor(4);
    EXPECT_EQ(http.count(), requests);
    EXPECT_EQ(rewardedVideo->loads, 0);
}

TEST_F(WebAnswersTest, ContentAnswersLandInTheirFields)
{
    answer("ShareLink.php", "Join me!\nhttps://share.test");
    answer("PrivacyLink.php", "https://privacy.test");
    answer("Notification.php", "A,B,,C");
    answer("dailylinks.php", "x,,y");
    answer("gamedailybanner.php", "x,y,");
    answer("homeBannerLink.php", "https://banner.test");
    answer("bannersRefer.php", "img1|link1|img2");
    EXPECT_EQ(web->ShareAppLink, "Join me!\nhttps://share.test");
    EXPECT_EQ(web->PPlink, "https://privacy.test");
    EXPECT_EQ(web->notifymsg, "A,B,,C") << "kept whole for the notices to split";
    // Empty parts are kept, in the middle and at the end, so an entry's index still matches its
    // place in the answer: "x,,y" gives three entries with y at index 2, and "x,y," gives three
    // with an empty last one.
    EXPECT_EQ(gm->dailyTaskLink, (std::vector<std::string> { "x", "", "y" }));
    EXPECT_EQ(web->homeLinksNew, (std::vector<std::string> { "x", "y", "" }));
    EXPECT_EQ(web->homeBannerLink, "https://banner.test");
    // This list is split at '|' instead of the comma used by the two lists above.
    EXPECT_EQ(web->dataLinks, (std::vector<std::string> { "img1", "link1", "img2" }));
    for (const char* line : { "Join me!\nhttps://share.test", "https://privacy.test", "x,,yfaveoook", "x,y,faveoook",
             "https://banner.testfaveoook", "img1|link1|img2faveoook" })
        EXPECT_EQ(scene.log().count(line), 1u) << line;
    EXPECT_EQ(scene.log().count("A,B,,C"), 0u) << "the notices are not logged";
}

TEST_F(WebAnswersTest, TopTextGoesToTheHomeLabelVerbatim)
{
    // The request went out at start-up, but the label keeps the text set in the scene until an
    // answer arrives.
    EXPECT_EQ(topText->text, "scene text");
    answer("TopText.php", "Win big\ntoday");
    EXPECT_EQ(topText->text, "Win big\ntoday");
    EXPECT_TRUE(scene.log().contains("TOPP TESTTTXTTWin big\ntoday"));
}

TEST_F(WebAnswersTest, VisibilityAndTopBannerAnswersReachTheirScreens)
{
    // This request is a POST although it carries no fields at all, not even the Email.
    web->FetchobjManager();
    EXPECT_EQ(http.last().method, "POST");
    EXPECT_EQ(http.last().body, "");
    answer("hidez.php", "1");
    EXPECT_EQ(visibility->answers, std::vector<std::string> { "1" });

    web->FetchTopBannerImage();
    answer("TopBannerImage.php", "https://img.test/top.png");
    EXPECT_EQ(banner->urls, std::vector<std::string> { "https://img.test/top.png" });
    // The same log prefix as for the top text, joined to the body without a space.
    EXPECT_TRUE(scene.log().contains("TOPP TESTTTXTThttps://img.test/top.png"));
}

TEST_F(WebAnswersTest, QuizBannerShowsOnlyForExactlyOne)
{
    // The whole body is compared with "1" as text. Integer answers elsewhere may have white space
    // around them, but here "1 " and "1\n" do not count, nor does "01".
    struct Case {
        const char* body;
        bool shown;
    } cases[] = { { "1", true }, { "1 ", false }, { "01", false }, { "", false }, { "1\n", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.body + "]");
        // The banner starts in the opposite state, so a row passes only if the answer really
        // switches it, off as well as on.
        web->QurekaBanner->setActive(!c.shown);
        web->showQureka();
        answer("Qureka.php", c.body);
        EXPECT_EQ(web->QurekaBanner->activeSelf(), c.shown);
        EXPECT_TRUE(scene.log().contains(std::string(c.body) + "faveoook"));
    }
}

TEST_F(WebAnswersTest, HistoryAndTaskCheckAnswersGoWholeToTheirScreens)
{
    web->TransFetch();
    answer("Trans.php", "20000 pending|2026-12-01|Failed");
    // The '|' in the body is not split here; the screen receives the text as one piece.
    EXPECT_EQ(history->answers, std::vector<std::string> { "20000 pending|2026-12-01|Failed" });

    web->dailytt("0", "t2", "https://task.test/2");
    answer("fetchValues.php", "1");
    ASSERT_EQ(earnMore->checks.size(), 1u);
    // The link is not among the fields sent, so it has to be kept from the call until the answer
    // arrives and is then handed over together with the body.
    EXPECT_EQ(earnMore->checks[0], std::make_pair(std::string("1"), std::string("https://task.test/2")));
}

TEST_F(WebAnswersTest, AnswerForAMissingScreenIsSkippedWithALogLine)
{
    scene.destroy(visibility->gameObject());
    scene.destroy(earnMore->gameObject());
    // One frame lets the scene carry out the destruction before the requests are made. The
    // requests still go out; only the delivery to the screen is left out.
    frame();
    web->FetchobjManager();
    answer("hidez.php", "1");
    EXPECT_TRUE(scene.log().contains("hidez.php: objHideManager.o is missing; that part of the answer is skipped"));
    web->dailytt("0", "t1", "https://task.test/1");
    answer("fetchValues.php", "1");
    EXPECT_TRUE(scene.log().contains("fetchValues.php: EarnMorePanel.e is missing; that part of the answer is skipped"));
}

TEST_F(WebAnswersTest, WithdrawalLogsTheDeviceByItsTagAndStoresTheAnswer)
{
    withdraw->Mobile->text = "9876543210";
    withdraw->withdrawCoins->text = "20000";
    withdraw->payMethod = "GPay";
    // A balance far below the 20000 asked for, so the 25000 checked later can only come from the
    // answer.
    gm->MyGameCoin = 100;
    const std::size_t mark = logMark();
    sendWithdrawal();
    // The full list is compared, so one line more or a raw identifier in place of the tag fails
    // here.
    EXPECT_EQ(logSince(mark), (std::vector<std::string> { "device " + identifierTag(device.identifier), "9876543210",
                                   "20000", "GPay" }));
    answer("Withdraw.php", "25000");
    EXPECT_EQ(gm->MyGameCoin, 25000.0f) << "stored whatever it is, also above the balance before";
    // This searches the log from the very beginning, not from the mark, so start-up may not write
    // the identifier either.
    for (const auto& entry : scene.log().entries())
        EXPECT_EQ(entry.text.find(device.identifier), std::string::npos) << entry.text;
}

TEST_F(WebAnswersTest, AFailedWithdrawalTakesBackTheSuccessPanel)
{
    withdraw->Mobile->text = "9876543210";
    withdraw->withdrawCoins->text = "20000";
    // Two different paths lead to the same result: no answer at all, and an answer whose text is
    // not a number. The second comes with status 409, but it is the unreadable text that makes it
    // a failure.
    for (bool connectionFails : { true, false }) {
        SCOPED_TRACE(connectionFails ? "connection failure" : "unreadable answer");
        gm->MyGameCoin = 30000;
        // The panel and the balance are set again in each round, because the failure in the round
        // before has taken the panel down.
        withdraw->SuccessPanel->setActive(true);
        sendWithdrawal();
        if (connectionFails)
            fail("Withdraw.php");
        else
            answer("Withdraw.php", "Failed: above the balance", 409);
        EXPECT_FALSE(withdraw->SuccessPanel->activeSelf());
        EXPECT_EQ(withdraw->Notifymessage->text, "Withdrawal failed, please try again");
        EXPECT_EQ(gm->MyGameCoin, 30000.0f);
    }
}

TEST_F(WebAnswersTest, WithdrawalWithAnUnreadableAmountSendsNothing)
{
    withdraw->Mobile->text = "9876543210";
    withdraw->withdrawCoins->text = "20 000";
    // The balance covers the amount many times over, so the space inside "20 000" is what stops
    // the request, not a lack of coins.
    gm->MyGameCoin = 100000;
    const std::size_t requests = http.count();
    withdraw->WithdrawNow();
    EXPECT_EQ(http.count(), requests);
}

// The same table runs against the server's registration.
TEST_F(WebAnswersTest, OwnReferralCodeFollowsTheSharedVectors)
{
    // The code is worked out from the stored Email at each call, so changing the store between
    // rounds is enough and no new start is needed.
    for (const auto& vector : protocol::kReferralVectors) {
        store->setString("Email", vector.identifier);
        if (*vector.identifier == '\0')
            EXPECT_EQ(web->ownReferralCode(), "") << "no code before the login";
        else
            EXPECT_EQ(web->ownReferralCode(), vector.code) << vector.identifier;
    }
}

TEST_F(WebAnswersTest, AnAcceptedShareCodeIsAppendedToShare)
{
    share->enteredCode->text = "KQ3DZX4ABCDE";
    sendShareCode();
    answer("ShareandWin.php", "Accepted KQ3DZX4ABCDE");
    EXPECT_TRUE(share->WinBanner->activeSelf());
    // Each accepted answer is added as a comma followed by the whole body, so the value begins
    // with a comma even when nothing was stored before.
    EXPECT_EQ(store->getString("share"), ",Accepted KQ3DZX4ABCDE");
    EXPECT_TRUE(scene.log().contains(",Accepted KQ3DZX4ABCDE"));

    // Kept exactly, separators, quotes and line breaks included.
    share->enteredCode->text = "MNOPQRST2345";
    sendShareCode();
    answer("ShareandWin.php", "Accepted \"MNOPQRST2345\"|,\n");
    const std::string expected = ",Accepted KQ3DZX4ABCDE,Accepted \"MNOPQRST2345\"|,\n";
    EXPECT_EQ(store->getString("share"), expected);
    // A second store opened on the same path reads the file itself, which shows that the value was
    // saved when the answer came and not merely held in memory.
    EXPECT_EQ(engine::SettingsStore(store->path()).getString("share"), expected) << "as read at the next start";
}

TEST_F(WebAnswersTest, ShareCodeAnswerIsJudgedByTheFieldsTextWhenItArrives)
{
    // A win needs the field's present text to be non-empty and to occur in the body, and the body
    // must not be a refusal. "BBBB" wins because it is part of "AAAABBBBCCCC". "Failed" does occur
    // in "Failed: unknown code" and still loses, so finding the text is not enough.
    struct Case {
        const char* sent;
        const char* atAnswer;
        const char* body;
        bool wins;
    } cases[] = {
        { "AAAABBBBCCCC", "AAAABBBBCCCC", "Accepted AAAABBBBCCCC", true },
        { "AAAABBBBCCCC", "DDDD", "Accepted AAAABBBBCCCC", false },   // edited meanwhile
        { "AAAABBBBCCCC", "BBBB", "Accepted AAAABBBBCCCC", true },    // the new text is in the body
        { "AAAABBBBCCCC", "", "Accepted AAAABBBBCCCC", false },       // emptied: never a win
        { "Failed", "Failed", "Failed: unknown code", false },         // a refusal never wins
        { "AAAABBBBCCCC", "AAAABBBBCCCC", "Refused", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sent) + " / " + c.atAnswer + " / " + c.body);
        // The stored text and both banners outlive a round, so without this reset the win in the
        // first row would show up in the second.
        store->deleteKey("share");
        share->WinBanner->setActive(false);
        share->WrongInfoBanner->setActive(false);
        share->enteredCode->text = c.sent;
        sendShareCode();
        EXPECT_EQ(http.last().body, "Email=" + device.identifier + "&Code=" + c.sent);
        // Changed between sending and answering, so the row can tell the text that was sent from
        // the text that is judged.
        share->enteredCode->text = c.atAnswer;
        answer("ShareandWin.php", c.body);
        EXPECT_EQ(share->WinBanner->activeSelf(), c.wins);
        // One of the two banners is shown after each answer, never both and never neither.
        EXPECT_EQ(share->WrongInfoBanner->activeSelf(), !c.wins);
        EXPECT_EQ(store->hasKey("share"), c.wins);
    }
}

TEST_F(WebAnswersTest, StoreReferDataSendsAnEmptyIpAndReadsNothing)
{
    web->StoreReferData("");
    EXPECT_EQ(http.last().url, std::string(kReferral) + "/Share/Joined.php");
    // An empty address still sends its field, with nothing after the equals sign, instead of an
    // empty body.
    EXPECT_EQ(http.last().body, "ip=");
    const std::size_t mark = logMark();
    answer("Joined.php", "ok");
    EXPECT_TRUE(logSince(mark).empty());
}

TEST_F(WebAnswersTest, UsageMarksAndTheDayStoreOnlyLogTheirAnswers)
{
    // Pointers to member functions let one loop run the three calls, which take no arguments. The
    // brackets around web->*call are needed because a function call binds more tightly than ->*.
    for (auto [file, call] : std::vector<std::pair<const char*, void (Web::*)()>> {
             { "seen.php", &Web::seen }, { "impression.php", &Web::impressionStore }, { "SyncDay.php", &Web::DateStore } }) {
        (web->*call)();
        const std::size_t mark = logMark();
        answer(file, "ok");
        EXPECT_EQ(logSince(mark), std::vector<std::string> { "ok" }) << file;
    }
}

// The start hook's order, with the blocking public-address fetch in it.
class WebStartTest : public CoreTest { };

TEST_F(WebStartTest, TheIpFetchAnswerIsLoggedAndPassedOnTrimmed)
{
    // Queued before load(), since the blocking fetch takes its reply during the start. The space
    // in front and the line break behind are there to show what gets trimmed.
    http.blockingAnswers.push_back(platform::HttpResponse { false, "", 200, " 203.0.113.9\n" });
    store->setString("Email", device.identifier);
    build();
    load();
    // The log line holds the untrimmed body: the space after "New" is the body's own. Only the
    // address passed on to Joined.php is trimmed.
    EXPECT_TRUE(scene.log().contains("MyIP New 203.0.113.9\n"));
    // The start stands still for as long as this fetch takes, so the limit handed to the client
    // matters.
    EXPECT_EQ(http.lastBlockingTimeout, 2.5);
    // Joined.php comes straight after myIP.php because it sends the address just fetched. Its
    // place in this list, index 5, is the one used for the body check at the end.
    const std::vector<std::string> order { "FacebookAdUnits.php", "ShareLink.php", "PrivacyLink.php",
        "Notification.php", "myIP.php", "Joined.php", "dailylinks.php", "gamedailybanner.php", "homeBannerLink.php",
        "bannersRefer.php" };
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_TRUE(http.request(i).url.ends_with("/" + order[i])) << i << ": " << http.request(i).url;
    EXPECT_EQ(http.request(5).body, "ip=203.0.113.9");
}

TEST_F(WebStartTest, AFailedIpFetchIsOneLineAndTheFetchesAfterItStillRun)
{
    store->setString("Email", device.identifier);
    build();
    load(); // no blocking answer queued: the fake fails it
    EXPECT_TRUE(scene.log().contains(std::string("myIP.php: Error: ") + kNoNetwork));
    for (const auto& entry : scene.log().entries())
        EXPECT_FALSE(entry.text.starts_with("MyIP New")) << entry.text;
    // Without an address there is nothing to report, so this one request is left out while the
    // four fetches behind it go out once each.
    EXPECT_EQ(requestsTo("Joined.php"), 0u);
    for (const char* file : { "dailylinks.php", "gamedailybanner.php", "homeBannerLink.php", "bannersRefer.php" })
        EXPECT_EQ(requestsTo(file), 1u) << file;
}

// Two screens of one kind: the one destroyed last must not take the entry
// from the one that holds it, and an answer after both is passed over.
TEST(AnswerHookTest, OnlyTheScreenThatHoldsTheEntryClearsIt)
{
    AnswerHook<const std::string&> hook;
    std::vector<std::string> first, second;
    // Only the addresses of these two serve as owners; their values play no part.
    const int firstScreen = 0, secondScreen = 0;
    hook.set(&firstScreen, [&](const std::string& body) { first.push_back(body); });
    hook.set(&secondScreen, [&](const std::string& body) { second.push_back(body); });
    // The second set() replaced the first entry, so this owner no longer holds anything and its
    // clear() must leave the entry alone.
    hook.clear(&firstScreen);
    EXPECT_TRUE(hook("a"));
    hook.clear(&secondScreen);
    // The result tells the caller whether a screen took the answer; false is the case where the
    // answer is passed over.
    EXPECT_FALSE(hook("b"));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<std::string> { "a" });
}

} // namespace
} // namespace core_test
