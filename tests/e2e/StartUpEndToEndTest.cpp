// The headless app against a real zorvane-server on loopback: the first run
// registers, a second run with the same data folder does not log in again,
// and a start after the server's day has moved on renews the turns.

#include "tests/e2e/InProcessApp.h"
#include "tests/e2e/ServerTest.h"

#include "app/backend/AnswerReading.h"
#include "app/core/GameManager.h"
#include "app/backend/Web.h"

#include "engine/FramePacer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <memory>
#include <sys/stat.h>

namespace e2e {
namespace {

// Whole numbers separated by "|": the profile has five, the reset four.
bool isNumbers(const std::string& line, std::size_t count)
{
    auto pieces = splitOn(line, '|');
    if (pieces.size() != count)
        return false;
    for (const auto& piece : pieces) {
        if (!readInteger(piece) || piece.empty() || piece.find_first_not_of("0123456789-") != std::string::npos)
            return false;
    }
    return true;
}

bool isProfileAnswer(const std::string& line)
{
    return isNumbers(line, 5);
}

std::vector<std::string> lines(const std::string& text)
{
    auto all = splitOn(text, '\n');
    if (!all.empty() && all.back().empty())
        all.pop_back();
    return all;
}

// The app in this process, run on real time.
class AppSession : public InProcessApp {
public:
    using InProcessApp::InProcessApp;

    // Runs frames until every request has been answered and no new one has
    // started for a little while, at most `limit` seconds.
    bool settle(double limit = 10)
    {
        engine::FramePacer pacer;
        double quietSince = -1;
        while (pacer.secondsSinceStart() < limit) {
            scene.frame(pacer.waitForNextFrame());
            if (requestsInFlight() != 0) {
                quietSince = -1;
            } else if (quietSince < 0) {
                quietSince = pacer.secondsSinceStart();
            } else if (pacer.secondsSinceStart() - quietSince > 0.3) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> logLines() const
    {
        std::vector<std::string> out;
        for (const auto& entry : const_cast<engine::Scene&>(scene).log().entries())
            out.push_back(entry.text);
        return out;
    }
    std::size_t count(std::function<bool(const std::string&)> match) const
    {
        std::size_t n = 0;
        for (const auto& line : logLines())
            n += match(line);
        return n;
    }
};

class StartUpEndToEndTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (!ready())
            return;
        ASSERT_TRUE(std::filesystem::exists(kBin / "zorvane")) << "build zorvane first";
    }

    std::unique_ptr<ServerProcess> startServer(std::vector<std::string> environment = {})
    {
        auto server = std::make_unique<ServerProcess>(kBin / "zorvane-server", folder.path() / "zorvane.db",
            folder.path(), std::move(environment));
        EXPECT_FALSE(server->url().empty()) << server->output();
        return server;
    }

    ProgramRun runApp(const std::string& url, const std::filesystem::path& log)
    {
        return runProgram(kBin / "zorvane",
            { "--backend", url, "--referral", url, "--data-dir", (folder.path() / "data").string(), "--headless",
                "--run-seconds", "2", "--log", log.string() },
            folder.path(), 30);
    }

};

TEST_F(StartUpEndToEndTest, FirstRunRegistersAndTheSecondRunDoesNotLogInAgain)
{
    auto server = startServer();
    ASSERT_FALSE(server->url().empty());

    const auto firstLog = folder.path() / "first.log";
    ProgramRun first = runApp(server->url(), firstLog);
    ASSERT_EQ(first.exitStatus, 0) << first.output;
    const auto firstLines = lines(readFile(firstLog));
    // fetch, "Failed", create, fetch: the creation's answer, then the
    // profile answer logged twice in a row.
    auto created = std::find(firstLines.begin(), firstLines.end(), "Created");
    ASSERT_NE(created, firstLines.end()) << readFile(firstLog);
    auto profile = std::find_if(created, firstLines.end(), isProfileAnswer);
    ASSERT_NE(profile, firstLines.end()) << readFile(firstLog);
    ASSERT_NE(profile + 1, firstLines.end());
    EXPECT_EQ(*(profile + 1), *profile);
    EXPECT_NE(std::find_if(firstLines.begin(), created, [](const std::string& l) { return l.starts_with("Failed"); }),
        created);
    // The profile fetch's refusal is how a new device registers; nothing else
    // is refused: the requests that carry the identifier waited for the login.
    EXPECT_EQ(std::count_if(firstLines.begin(), firstLines.end(), [](const std::string& l) { return l.find("Failed") != std::string::npos; }),
        1)
        << readFile(firstLog);
    const std::regex requestLine(R"((GET|POST) (\S+) (\d{3}) )");
    std::size_t requestsLogged = 0;
    for (const auto& line : lines(server->output())) {
        std::smatch found;
        if (!std::regex_search(line, found, requestLine))
            continue;
        ++requestsLogged;
        if (found[3].str()[0] != '4')
            continue;
        if (found[2].str() != "/zorvane2/NewDesign/FetchProfile.php")
            ADD_FAILURE() << "refused: " << line;
    }
    EXPECT_GT(requestsLogged, 20u) << "the server logs every request";

    // The identifier is stored, never logged, and the folder is private.
    const std::string identifier = readFile(folder.path() / "data" / "device-id");
    ASSERT_FALSE(identifier.empty());
    const std::string trimmedId = trimmed(identifier);
    EXPECT_EQ(engine::SettingsStore((folder.path() / "data" / "settings.json").string()).getString("Email"), trimmedId);
    EXPECT_EQ(readFile(firstLog).find(trimmedId), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((folder.path() / "data").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder.path() / "data" / "settings.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto secondLog = folder.path() / "second.log";
    ProgramRun second = runApp(server->url(), secondLog);
    ASSERT_EQ(second.exitStatus, 0) << second.output;
    const std::string secondText = readFile(secondLog);
    for (const auto& line : lines(secondText)) {
        EXPECT_FALSE(isProfileAnswer(line)) << "a second login: " << line;
        EXPECT_NE(line, "Created");
        EXPECT_NE(line, "Exists");
        EXPECT_FALSE(line.starts_with("Failed")) << "a known device is refused nothing: " << line;
    }
    EXPECT_NE(secondText.find("stopping: the run's 2 s are over"), std::string::npos) << secondText;
}

TEST_F(StartUpEndToEndTest, FirstRunHoldsTheServersProfileNumbersAndTheNextDayRenewsTheTurns)
{
    const auto dataDir = folder.path() / "data";
    int spinAllowance = 0;
    {
        // The server's day is the one at UTC-12; the app registers on it.
        auto server = startServer({ "ZORVANE_TIME_ZONE=-12:00" });
        ASSERT_FALSE(server->url().empty());
        AppSession session(server->url(), dataDir);
        ASSERT_TRUE(session.settle());
        const auto logged = session.logLines();
        auto profile = std::find_if(logged.begin(), logged.end(), isProfileAnswer);
        ASSERT_NE(profile, logged.end());
        const auto numbers = splitOn(*profile, '|');
        GameManager& gm = *GameManager::GM;
        EXPECT_EQ(gm.MyGameCoin, static_cast<float>(*readInteger(numbers[0])));
        EXPECT_EQ(gm.SpinTurnLeft, *readInteger(numbers[1]));
        EXPECT_EQ(gm.ScratchTurnLeft, *readInteger(numbers[2]));
        EXPECT_EQ(gm.DailyWinTurnLeft, *readInteger(numbers[3]));
        EXPECT_EQ(gm.MathTurnLeft, *readInteger(numbers[4]));
        EXPECT_EQ(gm.LuckySpinTurn, 5) << "the server's lucky allowance: fetched once the device was known";
        spinAllowance = gm.SpinTurnLeft;
        ASSERT_GT(spinAllowance, 1);

        // Play two turns, one after the other as the wheel does: the server's
        // answers take them off. (Two at once may answer in either order,
        // and the later-arriving answer wins.)
        Web::w->SpinDataStore();
        ASSERT_TRUE(session.settle());
        Web::w->SpinDataStore();
        ASSERT_TRUE(session.settle());
        EXPECT_EQ(gm.SpinTurnLeft, spinAllowance - 2);
        EXPECT_FALSE(Web::w->requestOutstanding("SpinStore.php"));
    }
    {
        // Same database, the server's day now at UTC+14: a later date.
        auto server = startServer({ "ZORVANE_TIME_ZONE=+14:00" });
        ASSERT_FALSE(server->url().empty());
        AppSession session(server->url(), dataDir);
        ASSERT_TRUE(session.settle());
        GameManager& gm = *GameManager::GM;
        EXPECT_NE(gm.SysDate, gm.StoredDayInDatabase);
        EXPECT_EQ(session.count(isProfileAnswer), 0u) << "no second login";
        EXPECT_EQ(session.count([](const std::string& l) { return isNumbers(l, 4); }), 1u)
            << "one reset answer";
        EXPECT_EQ(gm.SpinTurnLeft, spinAllowance);
        EXPECT_GT(gm.LuckySpinTurn, 0) << "fetched for a known device this time";
    }
}

} // namespace
} // namespace e2e
