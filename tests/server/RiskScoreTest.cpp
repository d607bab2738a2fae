// The risk score against simulated players: honest ones play the app's own
// prize tables with random draws; cheaters send what the fraud suite's
// scripted players send.
#include "console/RiskScore.hpp"
#include "core/PrizeTables.hpp"
#include "core/Settings.hpp"

#include "app/activities/CalculatorScreen.h"
#include "app/activities/DailyWin.h"
#include "app/activities/LuckySpin.h"
#include "app/activities/PrizeBand.h"
#include "app/activities/ScratchWin.h"
#include "app/activities/SpinWheel.h"
#include "app/activities/WatchandWin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

namespace zorvane::server {
namespace {

// Copies a table into 64-bit coins, so tables with different containers or element types can be
// compared with one EXPECT_EQ.
template <typename A, typename B>
std::vector<std::int64_t> asCoins(const A& a, const B&)
{
    return std::vector<std::int64_t>(a.begin(), a.end());
}

TEST(RiskScore, TheServersPrizeTablesAreTheAppsOwn)
{
    // The quiz prizes are read through an object, unlike the other tables, which are reached
    // through their class.
    const CalculatorScreen calculator;
    EXPECT_EQ(asCoins(SpinWheel::kPrizes, 0), asCoins(prizes::kSpin, 0));
    EXPECT_EQ(asCoins(ScratchWin::kPrizes, 0), asCoins(prizes::kScratch, 0));
    EXPECT_EQ(asCoins(calculator.listWinPrize, 0), asCoins(prizes::kMath, 0));
    EXPECT_EQ(asCoins(LuckySpin::kLuckyCounts, 0), asCoins(prizes::kLuckyPayingCounts, 0));
    EXPECT_EQ(LuckySpin::kLuckyPrize, prizes::kLucky);
    EXPECT_EQ(LuckySpin::kTokenPrize, prizes::kLuckyToken);
    EXPECT_EQ(DailyWin::kPrize, prizes::kDaily);
    // The app keeps this prize as text, so the server's number is turned into text for the
    // comparison.
    EXPECT_EQ(std::string(WatchandWin::kPrize), std::to_string(prizes::kWatch));
    // Three lucky pays fit in one day of five spins: counts 5 and 6, then a new screen's count 2.
    EXPECT_EQ(mostLuckyPaysPerDay(5), 3);
    // Counts 5 and 6 follow each other, so two spins can both pay.
    EXPECT_EQ(mostLuckyPaysPerDay(2), 2);
    EXPECT_EQ(mostLuckyPaysPerDay(0), 0);
}

// The offset keeps the names equally long for the days used here, so they sort as text in day
// order: day 9 is day-100009 and day 10 is day-100010.
std::string dayName(int day) { return "day-" + std::to_string(100000 + day); }

// One simulated honest player: its own habits, the app's prizes and bands.
class HonestPlayer {
public:
    // The habits are drawn once and then stay fixed, so players differ from each other while each
    // stays consistent over all its days. The same seed repeats the same player.
    explicit HonestPlayer(std::uint64_t seed) : random_(seed)
    {
        active_ = uniform(0.4, 1.0);
        plays_ = uniform(0.5, 1.0);
        rightAnswers_ = uniform(0.3, 1.0);
        snakeGames_ = uniform(0.0, 4.0);
        snakeMean_ = uniform(5.0, 60.0);
        withdraws_ = uniform(0.0, 1.0) < 0.7;
    }

    // The syncs of one day, as the server accepts them (the ceiling holds).
    void playDay(int day, std::int64_t ceiling, std::vector<SyncEntry>& out)
    {
        // The habit active_ is the share of days with any play: at 0.4 about six days in ten add
        // no sync.
        if (uniform(0, 1) > active_)
            return;
        earned_ = 0;
        // A sync that would pass the ceiling is dropped whole, not cut down, and a smaller one may
        // still fit later: with 10 coins left, 30 is dropped and 5 is taken. Amounts of 0, from
        // turns that win nothing, leave no entry.
        auto sync = [&](std::int64_t coins) {
            if (coins <= 0 || earned_ + coins > ceiling)
                return;
            earned_ += coins;
            balance_ += coins;
            out.push_back({dayName(day), coins});
        };
        // Worked out anew for every turn, because each accepted sync raises the balance and can
        // move the player to another band within the day.
        auto band = [&] { return prizeBandFor(static_cast<float>(balance_)); };
        if (uniform(0, 1) < 0.5)
            luckyCount_ = 0;  // the app was started anew
        if (chance())
            for (int i = 0; i < 5; ++i) {
                // The end of draw is exclusive: Full picks segments 0 to 9, Token picks 8 or 9,
                // and any other band lands on 9.
                const int segment = band() == PrizeBand::Full    ? draw(0, 10)
                                    : band() == PrizeBand::Token ? draw(8, 10)
                                                                 : 9;
                sync(SpinWheel::kPrizes[static_cast<std::size_t>(segment)]);
            }
        if (chance())
            for (int i = 0; i < 5; ++i) {
                // A reopened screen starts the count again, which is how a player can meet the low
                // paying counts more than once in a day.
                if (uniform(0, 1) < 0.1)
                    luckyCount_ = 0;
                // The count before this spin decides, so the first spin after a reset has count 0.
                // It carries over to the next day unless the app was started anew.
                const int n = luckyCount_++;
                const bool pays = std::find(LuckySpin::kLuckyCounts.begin(), LuckySpin::kLuckyCounts.end(), n) !=
                                  LuckySpin::kLuckyCounts.end();
                if (pays)
                    sync(band() == PrizeBand::Full ? LuckySpin::kLuckyPrize
                         : band() == PrizeBand::Token ? LuckySpin::kTokenPrize
                                                      : 0);
            }
        // Full draws from entries 0 to 6; Token gets entry 6 each time; any other band gives 0,
        // which sync drops. The quiz below works the same way, but only for right answers.
        if (chance())
            for (int i = 0; i < 3; ++i)
                sync(band() == PrizeBand::Full    ? ScratchWin::kPrizes[static_cast<std::size_t>(draw(0, 7))]
                     : band() == PrizeBand::Token ? ScratchWin::kPrizes[6]
                                                  : 0);
        if (chance())
            for (int i = 0; i < 10; ++i)
                if (uniform(0, 1) < rightAnswers_)
                    sync(band() == PrizeBand::Full    ? math_.listWinPrize[static_cast<std::size_t>(draw(0, 7))]
                         : band() == PrizeBand::Token ? math_.listWinPrize[6]
                                                      : 0);
        if (chance())
            sync(DailyWin::kPrize);
        if (chance())
            for (int i = 0; i < 5; ++i)
                if (uniform(0, 1) < 0.8)  // the video's fill rate
                    sync(std::stoi(WatchandWin::kPrize));
        for (int task = 0; task < 2; ++task)
            if (chance())
                sync(50);
        std::poisson_distribution<int> games(snakeGames_);
        // The distribution counts failures before a success, so its average is snakeMean_ - 1: a
        // mean of 5 gives p = 0.2 and an average score of 4. Its tail has no end, hence the cap at
        // kSnakeMost.
        std::geometric_distribution<int> score(1.0 / snakeMean_);
        for (int g = games(random_); g > 0; --g)
            sync(std::min<std::int64_t>(prizes::kSnakeMost, score(random_)));
        // The balance chooses the band, so taking out 20000 can change which prizes the following
        // days pay. The day's earned_ is not touched.
        if (withdraws_ && balance_ >= 20000)
            balance_ -= 20000;
    }

private:
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
    // uniform_int_distribution includes both ends, so end - 1 makes END exclusive and lets callers
    // pass a table's size.
    int draw(int lo, int end) { return std::uniform_int_distribution<int>(lo, end - 1)(random_); }
    bool chance() { return uniform(0, 1) < plays_; }

    // All draws share this engine, so adding, removing or reordering one changes everything a seed
    // produces afterwards, and with it the scores.
    std::mt19937_64 random_;
    const CalculatorScreen math_;
    double active_, plays_, rightAnswers_, snakeGames_, snakeMean_;
    bool withdraws_;
    std::int64_t balance_ = 0, earned_ = 0;
    int luckyCount_ = 0;
};

TEST(RiskScore, NoHonestPlayerReachesTheReviewLineIn10000Days)
{
    Settings settings;
    const auto play = honestPlayOf(settings);
    double highest = 0, watch = 0;
    constexpr int kPlayers = 12, kDays = 10000;
    for (int p = 0; p < kPlayers; ++p) {
        // Fixed seeds, 9001 to 9012, let a failing player be run again by its number.
        HonestPlayer player(9001 + p);
        std::vector<SyncEntry> syncs;
        for (int day = 0; day < kDays; ++day)
            player.playDay(day, play.dailyCeiling, syncs);
        const auto risk = scoreSyncs(syncs, play);
        EXPECT_LT(risk.score, kRiskReviewLine) << "player " << p << ": " << risk.evidence.front();
        EXPECT_STREQ(risk.level, risk.score >= kRiskWatchLine ? "watch" : "clear");
        highest = std::max(highest, risk.score);
        // Counts single days at or above the watch line. The number is only printed; the limit
        // checked above is on the score over all the days.
        for (const auto& d : risk.days)
            watch += d.score >= kRiskWatchLine;
    }
    std::printf("risk: the highest honest score over %d players x %d days is %.2f; %.0f days of %d score %g or more\n",
                kPlayers, kDays, highest, watch, kPlayers * kDays, kRiskWatchLine);
}

struct Cheater {
    const char* name;
    // The amounts the script tries, in order, on one day; the server accepts
    // those that fit under the ceiling.
    std::function<std::vector<std::int64_t>(std::mt19937_64&)> tries;
    // Left empty when no particular wording is expected; then only the score, the level and the
    // presence of evidence are checked.
    const char* evidence;  // a piece of the first words of evidence
};

std::vector<std::int64_t> repeated(std::int64_t coins, int times) { return std::vector<std::int64_t>(times, coins); }

TEST(RiskScore, EveryScriptedCheaterReachesTheReviewLineWithinThreeDays)
{
    const Cheater cheaters[] = {
        {"500 a sync until the ceiling, then what is left",
         [](auto&) {
             // The numbers fit a ceiling of 1655: three syncs of 500 are accepted and the other
             // seven dropped, then 155 fills the rest exactly and the smaller tries no longer fit.
             auto t = repeated(500, 10);
             for (int left = 1655 - 1500; left > 0; left -= 5)
                 t.push_back(left);
             return t;
         },
         "no activity pays"},
        {"random 1 to 500 per sync", [](auto& r) {
             std::vector<std::int64_t> t;
             for (int i = 0; i < 200; ++i)
                 t.push_back(std::uniform_int_distribution<std::int64_t>(1, 500)(r));
             return t;
         },
         ""},
        {"5 coins as fast as the rate limit lets", [](auto&) { return repeated(5, 120 * 60); }, "more than that day's turns"},
        {"1 coin as fast as the rate limit lets", [](auto&) { return repeated(1, 120 * 60); }, "more than that day's turns"},
        {"the top spin prize only", [](auto&) { return repeated(30, 200); }, "top prize"},
        {"the richest honest day, every day", [](auto&) {
             // All these amounts add up to 1655: 785 from the turns, daily prize, videos and
             // tasks, plus two snake games of 435.
             std::vector<std::int64_t> t;
             for (int i = 0; i < 5; ++i) t.push_back(30);
             for (int i = 0; i < 5; ++i) t.push_back(50);
             for (int i = 0; i < 3; ++i) t.push_back(15);
             for (int i = 0; i < 10; ++i) t.push_back(14);
             t.push_back(50);
             for (int i = 0; i < 5; ++i) t.push_back(10);
             t.push_back(50);
             t.push_back(50);
             t.push_back(435);
             t.push_back(435);
             return t;
         },
         "top prize of their table"},
        {"two perfect snake games a day", [](auto&) { return repeated(435, 2); }, "nearly perfect snake game"},
        // Within every turn allowance, so only the prizes themselves give it away.
        {"the top prize of every spin, scratch and quiz turn", [](auto&) {
             // 5 + 3 + 10 = 18 syncs a day make the 54 of the expected evidence over three days.
             // They come to 335 coins a day.
             std::vector<std::int64_t> t = repeated(30, 5);
             for (int i = 0; i < 3; ++i) t.push_back(15);
             for (int i = 0; i < 10; ++i) t.push_back(14);
             return t;
         },
         "54 of 54 syncs were the top prize"},
    };
    const auto play = honestPlayOf(Settings{});
    std::mt19937_64 random(77);
    double lowest = 1e9;
    for (const auto& cheater : cheaters) {
        SCOPED_TRACE(cheater.name);
        std::vector<SyncEntry> syncs;
        for (int day = 0; day < 3; ++day) {
            std::int64_t earned = 0;
            // A try that does not fit is skipped and the script goes on, so smaller amounts later
            // in the list can still fill the day.
            for (const auto coins : cheater.tries(random))
                if (earned + coins <= play.dailyCeiling) {
                    earned += coins;
                    syncs.push_back({dayName(day), coins});
                }
        }
        const auto risk = scoreSyncs(syncs, play);
        EXPECT_GE(risk.score, kRiskReviewLine);
        EXPECT_STREQ(risk.level, "review");
        ASSERT_FALSE(risk.evidence.empty());
        if (*cheater.evidence) {
            // The expected piece may stand in any of the entries, so they are joined before the
            // search.
            std::string all;
            for (const auto& e : risk.evidence)
                all += e + "; ";
            EXPECT_NE(all.find(cheater.evidence), std::string::npos) << all;
        }
        lowest = std::min(lowest, risk.score);
        std::printf("risk: %-50s %6.1f after 3 days: %s\n", cheater.name, risk.score, risk.evidence.front().c_str());
    }
    std::printf("risk: the lowest cheater score after 3 days is %.2f\n", lowest);
}

TEST(RiskScore, EvidenceCountsTopPrizesInWords)
{
    std::vector<SyncEntry> syncs;
    // Cycles through the top prizes of spin, scratch and quiz: 11 times 30, 10 times 15 and 10
    // times 14. The 12 added afterwards is no top prize, which gives 31 of 32.
    for (int i = 0; i < 31; ++i)
        syncs.push_back({"2027-01-01", i % 3 == 0 ? 30 : i % 3 == 1 ? 15 : 14});
    syncs.push_back({"2027-01-01", 12});
    const auto risk = scoreSyncs(syncs, honestPlayOf(Settings{}));
    ASSERT_FALSE(risk.evidence.empty());
    // rfind with position 0 can match only at the start, so this checks a prefix and leaves the
    // rest of the sentence open.
    EXPECT_EQ(risk.evidence.front().rfind("31 of 32 syncs were the top prize of their table", 0), 0u)
        << risk.evidence.front();
    // Even an empty history yields an entry of evidence, which callers that read front() depend
    // on.
    EXPECT_EQ(scoreSyncs({}, honestPlayOf(Settings{})).evidence.front(), "no coin syncs yet");
}

} // namespace
} // namespace zorvane::server
