// The device login: the first-run rule, the profile fetch and creation, and
// the round cap with its retry on the next start.

#include "tests/app/backend/CoreFixture.h"

namespace core_test {
namespace {

// Plays the device login against scripted answers and watches the requests, the stored "Email"
// key, gm's fields and the log. FetchProfile.php comes first; an answer containing "Failed" leads
// to CreateProfile.php and then to another fetch, up to the round cap. The stored key decides at
// the next start whether to log in again, so it must not survive a login that got no full profile.
// Meanwhile requests that carry the identifier wait in web, and the end of the login either sends
// or drops them. Settings must be in the store before load().
class LoginTest : public CoreTest { };

TEST_F(LoginTest, FirstRunStoresTheIdentifierBeforeAnyAnswerAndHidesThePanel)
{
    build(true);
    load();
    EXPECT_EQ(store->getString("Email"), device.identifier);
    ASSERT_EQ(requestsTo("FetchProfile.php"), 1u);
    EXPECT_EQ(http.request(last("FetchProfile.php")).body, "Email=" + device.identifier);
    EXPECT_FALSE(loginPanel->activeSelf());
}

// The limit lies between five and six characters: "12345" logs in again, while "123456" counts as
// registered. The panel is hidden in both cases.
TEST_F(LoginTest, StoredIdentifierLengthDecidesWhetherToLogIn)
{
    struct Case {
        const char* stored;
        bool logsIn;
    } cases[] = { { "", true }, { "12345", true }, { "123456", false }, { "a-longer-identifier", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CoreScene fresh;
        fresh.store->setString("Email", c.stored);
        fresh.build(true);
        fresh.load();
        EXPECT_EQ(fresh.requestsTo("FetchProfile.php"), c.logsIn ? 1u : 0u);
        EXPECT_FALSE(fresh.loginPanel->activeSelf());
    }
}

TEST_F(LoginTest, AProfileAnswerFillsFiveFieldsAndIsLoggedTwice)
{
    build(true);
    load();
    // 7 does not occur in the answer below, so a wrong write to this field would show.
    gm->LuckySpinTurn = 7;
    const std::size_t mark = logMark();
    // The order is coins, spin, scratch, daily win and math turns; a sixth field does no harm.
    answer("FetchProfile.php", "250|5|3|1|10|ignored");
    EXPECT_EQ(gm->MyGameCoin, 250.0f);
    EXPECT_EQ(gm->SpinTurnLeft, 5);
    EXPECT_EQ(gm->ScratchTurnLeft, 3);
    EXPECT_EQ(gm->DailyWinTurnLeft, 1);
    EXPECT_EQ(gm->MathTurnLeft, 10);
    EXPECT_EQ(gm->LuckySpinTurn, 7) << "not part of the profile";
    EXPECT_EQ(logSince(mark), (std::vector<std::string> { "250|5|3|1|10|ignored", "250|5|3|1|10|ignored" }));
    EXPECT_EQ(store->getString("Email"), device.identifier);
}

// Four of five fields: the four are taken over, then the missing fifth logs the error and ends the
// reading before the second log line. The key is removed, which is what makes the next start log
// in again.
TEST_F(LoginTest, AShortProfileSetsWhatItHasLogsAnErrorAndRegistersAgainNextStart)
{
    build(true);
    load();
    gm->MathTurnLeft = 42;
    const std::size_t mark = logMark();
    answer("FetchProfile.php", "250|5|3|1");
    EXPECT_EQ(gm->MyGameCoin, 250.0f);
    EXPECT_EQ(gm->SpinTurnLeft, 5);
    EXPECT_EQ(gm->ScratchTurnLeft, 3);
    EXPECT_EQ(gm->DailyWinTurnLeft, 1);
    EXPECT_EQ(gm->MathTurnLeft, 42);
    EXPECT_EQ(errorsSince(mark), 1u);
    EXPECT_EQ(scene.log().count("250|5|3|1"), 1u) << "the second log of the body is not written";
    EXPECT_FALSE(store->hasKey("Email"));
}

// The search is for the exact letters "Failed" anywhere in the body. "failed" is therefore read as
// a profile, and its first field is not a number.
TEST_F(LoginTest, FailedAnywhereStartsTheCreationButLowerCaseDoesNot)
{
    struct Case {
        const char* body;
        bool creates;
    } cases[] = { { "Failed", true }, { "Request Failed: unknown device", true }, { "xFailedx", true },
        { "failed", false }, { "FAILED", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        CoreScene fresh;
        fresh.build(true);
        fresh.load();
        const std::size_t mark = fresh.logMark();
        fresh.answer("FetchProfile.php", c.body);
        EXPECT_EQ(fresh.requestsTo("CreateProfile.php"), c.creates ? 1u : 0u);
        if (c.creates) {
            EXPECT_EQ(fresh.http.last().body, "Email=" + fresh.device.identifier + "&Day=23");
        } else {
            EXPECT_EQ(fresh.errorsSince(mark), 1u) << "read as a profile answer, and unreadable";
        }
    }
}

TEST_F(LoginTest, FirstRunRegistersFetchFailedCreateFetch)
{
    build(true);
    load();
    answer("FetchProfile.php", "Failed");
    const std::size_t mark = logMark();
    answer("CreateProfile.php", "Created"); // not read: the fetch follows whatever it says
    // front() is the first line logged after the mark, so the creation's answer is logged before
    // anything that follows from it.
    EXPECT_EQ(logSince(mark).front(), "Created");
    ASSERT_EQ(requestsTo("FetchProfile.php"), 2u);
    answer("FetchProfile.php", "500|10|5|1|10");
    EXPECT_EQ(gm->MyGameCoin, 500.0f);
    EXPECT_EQ(gm->SpinTurnLeft, 10);
    EXPECT_EQ(store->getString("Email"), device.identifier);
}

// Rounds 1 and 2 each fetch and create; round 3 fetches, gets "Failed" and stops. That makes three
// fetches and two creations. The 3 and 2 below and the log text are written out, so they have to
// follow a change of kMaxRounds.
TEST_F(LoginTest, TheLoopStopsAfterThreeRoundsAndForgetsTheRegistration)
{
    build(true);
    load();
    for (int round = 1; round <= Login::kMaxRounds; ++round) {
        ASSERT_EQ(requestsTo("FetchProfile.php"), static_cast<std::size_t>(round));
        answer("FetchProfile.php", "Failed");
        // The last round sends no creation, so there would be no request to answer.
        if (round < Login::kMaxRounds)
            answer("CreateProfile.php", "Exists");
    }
    // Time for a fourth round to show itself, if there were one.
    scene.runFor(1);
    EXPECT_EQ(requestsTo("FetchProfile.php"), 3u);
    EXPECT_EQ(requestsTo("CreateProfile.php"), 2u);
    EXPECT_FALSE(store->hasKey("Email")) << "the next start registers again";
    EXPECT_TRUE(scene.log().contains("Login: the backend still does not know this device after 3 rounds; no more tries in this run"));
}

TEST_F(LoginTest, AConnectionFailureOfFetchOrCreateRegistersAgainNextStart)
{
    for (bool createFails : { false, true }) {
        SCOPED_TRACE(createFails ? "creation fails" : "fetch fails");
        CoreScene fresh;
        fresh.build(true);
        fresh.load();
        if (createFails) {
            // The creation is only requested after this answer, so it cannot fail before it.
            fresh.answer("FetchProfile.php", "Failed");
            fresh.fail("CreateProfile.php");
        } else {
            fresh.fail("FetchProfile.php");
        }
        EXPECT_TRUE(fresh.scene.log().contains(
            std::string(createFails ? "CreateProfile.php" : "FetchProfile.php") + ": Error: " + kNoNetwork));
        EXPECT_FALSE(fresh.store->hasKey("Email"));
        EXPECT_EQ(fresh.requestsTo("FetchProfile.php"), 1u) << "no retry in this run";
        // The server may know the device by now: a prize of this run still
        // goes out under its identifier.
        fresh.web->StoreCoin(40);
        EXPECT_EQ(fresh.http.last().body, "Email=" + fresh.device.identifier + "&CoinA=40");
    }
}

TEST_F(LoginTest, ARunThatEndsDuringTheLoginRegistersAgainNextStart)
{
    struct Case {
        const char* name;
        std::function<void(CoreScene&)> play;
        bool registered;
    } cases[] = {
        { "ends during the fetch", [](CoreScene&) {}, false },
        { "ends during the creation", [](CoreScene& s) { s.answer("FetchProfile.php", "Failed"); }, false },
        { "ends after the profile answer",
            [](CoreScene& s) {
                s.answer("FetchProfile.php", "Failed");
                s.answer("CreateProfile.php", "Created");
                s.answer("FetchProfile.php", "500|10|5|1|10");
            },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings file outlives the run, as on the device.
        testing_support::TempDir kept;
        // Both stores below use this path, the one of the run and the one that looks at the file
        // afterwards.
        const std::string path = (kept.path() / "settings.json").string();
        {
            // The inner block is the run: leaving it destroys the scene and its store, as the end
            // of the program would.
            CoreScene run;
            // The assignment destroys any store held before, so the scene has to be given the new
            // one before build() and load() use the settings.
            run.store = std::make_unique<engine::SettingsStore>(path, &run.scene.log());
            run.scene.setSettings(run.store.get());
            run.build(true);
            run.load();
            c.play(run);
            // During the run the key is there in all three cases. What differs is the file read
            // below, which has the key only if the profile answer came.
            EXPECT_TRUE(run.store->hasKey("Email"));
        }
        EXPECT_EQ(engine::SettingsStore(path).hasKey("Email"), c.registered);
    }
}

// The server refuses what carries no registered identifier: on a run that
// logs in, those requests wait for the profile answer (GameManager's start
// hook runs before Login's here; the engine does not fix their order).
TEST_F(LoginTest, IdentifiedRequestsWaitForTheProfileAnswerAndGoOutInOrder)
{
    build(true);
    load();
    const std::vector<std::string> held { "SyncCoin.php", "Spin.php", "Scratch.php", "LuckyFetch.php", "Daily.php",
        "Math.php", "seen.php" };
    for (const auto& file : held)
        EXPECT_EQ(requestsTo(file), 0u) << file;
    EXPECT_EQ(requestsTo("TopText.php"), 1u) << "carries no identifier";
    EXPECT_TRUE(web->requestOutstanding("SyncCoin.php")) << "a waiting request counts as under way";
    // The follow-up to this answer carries the identifier, so it joins the waiting requests behind
    // those from the start.
    answer("time.php", "2026-12-23");
    EXPECT_EQ(requestsTo("FetchDay.php"), 0u);

    answer("FetchProfile.php", "Failed");
    // A created profile is not enough to release the requests; the fetch after it has to bring
    // one.
    answer("CreateProfile.php", "Created");
    EXPECT_EQ(requestsTo("SyncCoin.php"), 0u) << "still no profile";
    // Counted just before the answer, so the loop below sees exactly the requests that this answer
    // let go.
    const std::size_t before = http.count();
    answer("FetchProfile.php", "500|10|5|1|10");
    std::vector<std::string> sent;
    for (std::size_t i = before; i < http.count(); ++i) {
        const auto& request = http.request(i);
        sent.push_back(request.url.substr(request.url.rfind('/') + 1));
        EXPECT_TRUE(request.body.starts_with("Email=" + device.identifier)) << request.body;
    }
    // In the order they were asked for; the day check's follow-up last.
    EXPECT_EQ(sent, (std::vector<std::string> { "SyncCoin.php", "Spin.php", "Scratch.php", "LuckyFetch.php",
                         "Daily.php", "Math.php", "seen.php", "FetchDay.php" }));
    // Later requests go out at once (a coin sync once the one before it is answered).
    answer("SyncCoin.php", "500");
    web->StoreCoin(5);
    EXPECT_EQ(http.last().body, "Email=" + device.identifier + "&CoinA=5");
}

// A waiting request is not kept for later once the login has failed. It is dropped with a plain
// log line, not an error, and no longer counts as under way.
TEST_F(LoginTest, ALoginWithoutAProfileDropsTheWaitingRequestsWithALineEach)
{
    build(true);
    load();
    const std::size_t mark = logMark();
    fail("FetchProfile.php");
    // Three of the seven waiting requests stand for the rest.
    for (const auto& file : { "SyncCoin.php", "Spin.php", "seen.php" }) {
        EXPECT_EQ(requestsTo(file), 0u) << file;
        EXPECT_EQ(scene.log().count(std::string(file) + ": not sent: this run's login ended without a profile answer"),
            1u)
            << file;
    }
    EXPECT_FALSE(web->requestOutstanding("SyncCoin.php"));
    EXPECT_EQ(errorsSince(mark), 0u);
}

// No answer has been given here, yet the identified requests are already out. The coin sync
// carries 0, the amount at the start.
TEST_F(LoginTest, ARegisteredRunWaitsForNothing)
{
    startRegistered();
    EXPECT_EQ(requestsTo("FetchProfile.php"), 0u);
    EXPECT_EQ(http.request(last("SyncCoin.php")).body, "Email=" + device.identifier + "&CoinA=0");
    EXPECT_EQ(requestsTo("seen.php"), 1u);
}

} // namespace
} // namespace core_test
